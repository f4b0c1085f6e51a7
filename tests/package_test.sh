#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package built the Debian way (dpkg-buildpackage from debian/,
# lintian with no error or warning, as `make package` does) into OUT: its
# Depends are the run-time libraries (ncursesw among them) and nothing from
# the build, it holds every program and manual page of packaging/manifest
# (hri-rotctld's too) and the udev rule where udev reads rules, and its
# version is the CMake project's; and its whole Build-Depends is met here.  package_checks_test.sh then works on OUT.
set -u
src=$1
out=$2
# The whole Build-Depends, the tests' among them, is met where the suite's
# own packages are installed (here): a name qualified in a way apt cannot
# satisfy (a Multi-Arch: foreign tool taken as :native) fails here, not on
# a build machine that builds with the tests.
(cd "$src" && dpkg-checkbuilddeps) ||
  { echo "debian/control's Build-Depends are not met where the suite's packages are"; exit 1; }
JOBS=${JOBS:-4} sh "$src/packaging/build_deb.sh" "$out" || exit 1
deb=$(ls "$out"/hri_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package made"; exit 1; }
fail=0
sh "$src/packaging/check_deb.sh" "$deb" "$src/packaging/manifest" || fail=1
project=$(sed -n 's/^project(hri VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = "$project" ] ||
  { echo "package version $version, CMake project version $project (debian/changelog)"; fail=1; }
[ "$(dpkg-deb -f "$deb" Section)" = hamradio ] || { echo "package not in section hamradio"; fail=1; }
exit $fail
