#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every way the project is built, with warnings as errors: each row of the
# table below is configured and built (programs, tests, benchmarks) with GCC
# into DIR/<name>; the first warning fails it.
#
#   sh packaging/build_configs.sh DIR [NAME...]
# JOBS sets the parallel jobs.  The Debian row uses the flags a package
# build gets from dpkg-buildflags (hardening, -D_FORTIFY_SOURCE=2, -O2), as
# debhelper's cmake build passes them.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: build_configs.sh DIR [NAME...]}
shift
mkdir -p "$dir"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
debian() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }

fail=""
# name | CMAKE_BUILD_TYPE | CXXFLAGS | LDFLAGS
while IFS='|' read -r name type cxxflags ldflags; do
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  cxxflags=$(eval "echo $cxxflags")
  ldflags=$(eval "echo $ldflags")
  echo "build_configs: $name: CMAKE_BUILD_TYPE=$type CXXFLAGS='$cxxflags' LDFLAGS='$ldflags'"
  rm -rf "$dir/$name"
  if CXXFLAGS="$cxxflags" CFLAGS="$cxxflags" LDFLAGS="$ldflags" \
       cmake -S "$src" -B "$dir/$name" -DCMAKE_BUILD_TYPE="$type" -DHRI_WERROR=ON \
         -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=ON > "$dir/$name.log" 2>&1 &&
     cmake --build "$dir/$name" -j "$jobs" >> "$dir/$name.log" 2>&1; then
    echo "build_configs: $name: built warning-free"
  else
    grep -E -A5 "(error|warning):" "$dir/$name.log" | head -n 40
    echo "build_configs: $name: FAILED (log: $dir/$name.log)"
    fail="$fail $name"
  fi
done <<'TABLE'
debug|Debug||
release|Release||
relwithdebinfo|RelWithDebInfo||
debian|None|$(debian CXXFLAGS) $(debian CPPFLAGS)|$(debian LDFLAGS)
TABLE
[ -z "$fail" ] || { echo "build_configs: not warning-free:$fail"; exit 1; }
echo "build_configs: every configuration built warning-free"
