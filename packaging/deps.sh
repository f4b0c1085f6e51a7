#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages each step needs.
#
#   sh packaging/deps.sh STEP...          installs the missing ones
#   sh packaging/deps.sh --check STEP...  only names them
#   STEP: build demo test package fuzz clang screenshots format hwtest fresh-check
#         cross autopkgtest reproducible (packaging/package_deps.sh's)
#
# Installing (`sh ./run ...`, `make deps`): as root the missing packages are
# installed with apt-get, after an apt-get update; otherwise the commands to
# run are printed and the exit code is 1.  Checking (every other make
# target): the missing packages are named with the one command that installs
# them, and the exit code is 1; nothing is installed.  Nothing is asked for
# that the step does not use: the demo needs only what builds the programs.
set -eu

check=false
if [ "${1:-}" = --check ]; then
  check=true
  shift
fi

packages_of() {
  case $1 in
    build|demo)
      echo make cmake g++ pkg-config libncurses-dev ;;
    test)
      # The programs, then GoogleTest and Google Benchmark, libvterm for the
      # pseudo-terminal tests, rotctl and strace for the hri-rotctld and
      # signal tests, man for the manual pages, the locale sources for the
      # test locales, the Debian package tool chain for the package test,
      # sigrok-cli and GTKWave (vcd2fst) to read the VCD back, GTKWave on a
      # virtual X display (xvfb-run, which needs xauth) to open its save
      # file, and systemd-analyze to verify the service unit.
      packages_of build
      echo libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libhamlib-utils strace iproute2 \
           man-db locales build-essential dpkg-dev debhelper lintian sigrok-cli gtkwave xvfb xauth \
           systemd ;;
    package)
      packages_of build
      echo build-essential dpkg-dev debhelper lintian ;;
    fuzz|clang)
      echo clang libclang-rt-14-dev ;;
    screenshots)
      # The screens drawn by hri-screenshot; the trace picture: hri-rotctld
      # moved by rotctl, GTKWave on a virtual X display, ImageMagick's
      # screenshot.
      echo libfreetype-dev libpng-dev fonts-dejavu-core libhamlib-utils gtkwave xvfb xauth imagemagick ;;
    format)
      echo clang-format ;;
    hwtest)
      echo qemu-system-x86 busybox-static python3 python3-pyte xz-utils ;;
    fresh-check)
      echo mmdebstrap python3 python3-pyte ;;
    *)
      echo "deps: unknown step '$1'" >&2
      return 2 ;;
  esac
}

[ $# -gt 0 ] || { echo "usage: sh packaging/deps.sh [--check] STEP..." >&2; exit 2; }
# The package checks' steps (cross toolchains with their architectures and
# qemu-user, autopkgtest, the reproducibility check's tools) are
# packaging/package_deps.sh's; the rest are this list's.
steps=""
for step in "$@"; do
  case $step in
    cross|autopkgtest|reproducible)
      if $check; then sh "$(dirname "$0")/package_deps.sh" --check "$step"
      else sh "$(dirname "$0")/package_deps.sh" "$step"; fi ;;
    *) steps="$steps $step" ;;
  esac
done
[ -n "$steps" ] || exit 0
set -- $steps
missing=""
for step in "$@"; do
  for p in $(packages_of "$step"); do
    case " $missing " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
done
[ -n "$missing" ] || exit 0

if $check; then
  echo "These Debian packages are missing:$missing"
  echo "Install them (as root) with:"
  echo "  make deps DEPS='$*'"
  exit 1
fi
command="apt-get update && apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" = 0 ]; then
  echo "Installing the Debian packages:$missing"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
  exit 0
fi
echo "These Debian packages are missing:$missing"
echo "Install them as root, then run this again:"
echo "  sudo sh -c '$command'"
echo "Without sudo (a minimal Debian has none), as root:"
echo "  su -c '$command'"
exit 1
