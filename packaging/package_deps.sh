#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages the package checks need, installed when missing, in
# the way of packaging/deps.sh:
#
#   sh packaging/package_deps.sh cross [ARCH...]   Debian's cross toolchains and the
#                                                  target's libraries (default: arm64
#                                                  i386 s390x), and qemu-user for them
#   sh packaging/package_deps.sh autopkgtest       autopkgtest and the package's test
#                                                  dependencies
#   sh packaging/package_deps.sh reproducible      what builds the package (twice)
#
# As root the missing packages are installed with apt-get; otherwise the one
# command to run is printed and the exit code is 1.  With --check first
# (the make targets) nothing is installed: what is missing is named, with
# the command that installs it.
#
# A cross step adds the architectures to dpkg, installs the target's -dev
# libraries as Multi-Arch packages beside the build machine's own, and lets
# the kernel hand the target's programs to qemu-user (binfmt_misc).  Every
# Multi-Arch: same library must have one version on all architectures, and
# the security archive may carry a newer one for some architectures only:
# the target's libraries come from the release itself (-t CODENAME), and a
# library the build machine has at another version is taken at the release's
# one there too.
set -eu

check=0
[ "${1:-}" != --check ] || { check=1; shift; }
step=${1:?usage: sh packaging/package_deps.sh [--check] cross [ARCH...] | autopkgtest | reproducible}
shift

# Called with what is missing, before anything is installed.
as_root() {
  if [ $check = 1 ] || [ "$(id -u)" != 0 ]; then
    echo "Missing:$missing"
    echo "Install it as root with:"
    echo "  sh packaging/package_deps.sh $step${args:+ $args}"
    exit 1
  fi
}

installed() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q "install ok installed"
}

apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

# The packages named that are not installed yet, installed.
install_missing() {
  missing=""
  for p in "$@"; do installed "$p" || missing="$missing $p"; done
  [ -n "$missing" ] || return 0
  as_root
  echo "Installing:$missing"
  apt-get update -q
  apt_install $missing
}

# The qemu-user name of a Debian architecture, empty where the kernel runs
# its programs itself (i386 on amd64).
qemu_of() {
  case $1 in
    arm64) echo aarch64 ;;
    armhf|armel) echo arm ;;
    ppc64el) echo ppc64le ;;
    i386|amd64) echo "" ;;
    *) echo "$1" ;;
  esac
}

cross() {
  [ $# -gt 0 ] || set -- arm64 i386 s390x
  native=$(dpkg --print-architecture)
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  libs="libstdc++6 libncurses-dev libgtest-dev libgmock-dev libvterm-dev pkg-config"
  want="qemu-user-static"
  for arch in "$@"; do
    triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
    want="$want crossbuild-essential-$arch"
    for lib in $libs; do want="$want $lib:$arch"; done
  done
  missing=""
  for p in $want; do installed "$p" || missing="$missing $p"; done
  for arch in "$@"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || missing="$missing (architecture $arch)"
  done
  if [ -n "$missing" ]; then
    as_root
    echo "Installing the cross toolchains and libraries:$missing"
    for arch in "$@"; do dpkg --add-architecture "$arch"; done
    apt-get update -q
    # The Multi-Arch: same packages the target's libraries bring, with the
    # release's version of each.
    pins=""
    for p in $(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
                 --no-breaks --no-replaces --no-enhances $(for arch in "$@"; do
                   for lib in $libs; do echo "$lib:$arch"; done; done) 2>/dev/null |
               sed -n 's/^\([a-z0-9][^ <>]*\):[a-z0-9]*$/\1/p' | sort -u); do
      have=$(dpkg-query -W -f='${Version}' "$p:$native" 2>/dev/null || true)
      [ -n "$have" ] || continue
      release=$(apt-cache madison "$p" | awk -v s="$codename/" -v a="$native" \
                  'index($6, s) == 1 && $7 == a {print $3; exit}')
      [ -n "$release" ] && [ "$release" != "$have" ] || continue
      pins="$pins $p:$native=$release"
      for arch in "$@"; do pins="$pins $p:$arch=$release"; done
    done
    apt_install -t "$codename" --allow-downgrades $want $pins
  fi
  # The kernel hands a target's program to qemu-user: binfmt_misc mounted,
  # and qemu-user-static's entry for each emulated architecture on.
  binfmt=/proc/sys/fs/binfmt_misc
  for arch in "$@"; do
    qemu=$(qemu_of "$arch")
    [ -n "$qemu" ] && [ ! -e "$binfmt/qemu-$qemu" ] || continue
    missing=" (qemu-$qemu in binfmt_misc)"
    as_root
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
    /lib/systemd/systemd-binfmt "/usr/lib/binfmt.d/qemu-$qemu.conf"
    echo "binfmt_misc: qemu-$qemu on"
  done
}

# autopkgtest, and what debian/tests/control names (installed by
# autopkgtest itself on a testbed; on this machine's null runner, here).
autopkgtest_deps() {
  install_missing autopkgtest python3 libhamlib-utils strace
}

reproducible() {
  install_missing build-essential dpkg-dev debhelper cmake pkg-config libncurses-dev \
    diffoscope-minimal faketime
}

args="$*"
case $step in
  cross) cross "$@" ;;
  autopkgtest) autopkgtest_deps ;;
  reproducible) reproducible ;;
  *) echo "package_deps: unknown step '$step'" >&2; exit 2 ;;
esac
