#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The programs and the test suite cross-built for other Debian architectures
# with Debian's cross toolchains, and the suite run on each:
#
#   sh packaging/cross_check.sh DIR [ARCH...]      (default: arm64 i386 s390x)
#
# builds DIR/ARCH with warnings as errors and runs its tests, the target's
# programs under qemu-user (qemu-ARCH-static, the target's libraries from
# its Multi-Arch packages) or, for i386 on amd64, on the kernel itself.  The
# test locales are made in the target's byte order.  Under an emulator the
# tests that trace a program with ptrace are left out (qemu-user has no
# ptrace), and those packaging/emulator_left_out names; the package and
# emulated-PC ones are left out everywhere.  The
# toolchains and libraries: sh packaging/package_deps.sh cross ARCH...
# JOBS sets the parallel jobs.  Prints each architecture's result and time;
# exit code 1 if any failed.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: cross_check.sh DIR [ARCH...]}
shift
[ $# -gt 0 ] || set -- arm64 i386 s390x
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# The emulator for ARCH's programs, empty where the kernel runs them.
emulator_of() {
  case $1 in
    i386) probe=$(mktemp); printf 'int main(void) { return 0; }\n' |
            i686-linux-gnu-gcc -x c -o "$probe" - && "$probe" 2>/dev/null &&
            { rm -f "$probe"; echo ""; return; }
          rm -f "$probe"; echo /usr/bin/qemu-i386-static ;;
    arm64) echo /usr/bin/qemu-aarch64-static ;;
    *) echo "/usr/bin/qemu-$1-static" ;;
  esac
}

fail=0
summary=""
for arch in "$@"; do
  triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  cpu=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)
  command -v "$triplet-g++" >/dev/null && [ -x "/usr/bin/$triplet-pkg-config" ] ||
    { echo "cross_check: no cross toolchain for $arch: run sh packaging/package_deps.sh cross $arch"; exit 1; }
  emulator=$(emulator_of "$arch")
  left_out='package|hw'
  left_out_names=""
  if [ -n "$emulator" ]; then
    left_out='package|hw|ptrace'
    left_out_names=$(grep -v '^#' "$src/packaging/emulator_left_out" | paste -sd '|')
    # The tests start the target's programs as children: the kernel must
    # hand them to the emulator.
    [ -e "/proc/sys/fs/binfmt_misc/$(basename "$emulator" -static)" ] ||
      { echo "cross_check: the kernel does not run $arch programs: run sh packaging/package_deps.sh cross $arch"; exit 1; }
  fi
  build=$dir/$arch
  start=$(date +%s)
  echo "== cross_check: $arch ($triplet${emulator:+, under $(basename "$emulator")})"
  log=$dir/$arch.log
  if cmake --fresh -S "$src" -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu" \
       -DCMAKE_C_COMPILER="$triplet-gcc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
       -DPKG_CONFIG_EXECUTABLE="/usr/bin/$triplet-pkg-config" \
       -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" \
       -DHRI_WERROR=ON -DHRI_SCREENSHOTS=OFF -DHRI_SANITIZE=OFF -DHRI_FUZZ=OFF -DHRI_STATIC=OFF \
       -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=OFF >"$log" 2>&1 &&
     cmake --build "$build" -j "$jobs" >>"$log" 2>&1; then
    if (cd "$build" && ctest --output-on-failure -j "$jobs" -LE "$left_out" \
          ${left_out_names:+-E "$left_out_names"}) \
         >"$dir/$arch-test.log" 2>&1; then
      result="passed"
    else
      result="FAILED (log: $dir/$arch-test.log)"; fail=1
      grep -E '^[0-9]+% tests passed|\(Failed\)|\(Timeout\)|\(SEGFAULT\)|Not Run' "$dir/$arch-test.log" || true
    fi
    result="$result: $(grep -E '^[0-9]+% tests passed' "$dir/$arch-test.log" || echo 'no tests')"
  else
    tail -n 40 "$log"
    result="build FAILED (log: $log)"; fail=1
  fi
  line="$arch: $result, $(( $(date +%s) - start )) s"
  echo "cross_check: $line"
  summary="$summary$line
"
done
printf '== cross_check:\n%s' "$summary"
exit $fail
