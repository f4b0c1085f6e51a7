#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package, the Debian way: a copy of the source tree (without
# build directories) built with `dpkg-buildpackage -us -uc -b` from debian/,
# then checked with lintian, which must report no error and no warning.
#
#   sh packaging/build_deb.sh OUT [ARCH]
# leaves OUT/hri_<version>_<arch>.deb (and the .changes and .buildinfo).
# ARCH, a Debian architecture other than the build machine's, cross-builds
# the package for it (dpkg-buildpackage -a ARCH) with Debian's cross
# toolchain (sh packaging/package_deps.sh cross ARCH installs it).
# The tests of the suite are not run again in the package build (nocheck)
# unless HRI_DEB_CHECK=1, which in a cross build runs them through the
# emulator that binfmt_misc has for the target's programs
# (crossbuildcanrunhostbinaries); HRI_WERROR=ON makes warnings errors; JOBS
# sets the parallel jobs.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build_deb.sh OUT [ARCH]}
arch=${2:-}
mkdir -p "$out"
out=$(cd "$out" && pwd)
version=$(cd "$src" && dpkg-parsechangelog -S Version)
tree=$out/hri-$version
rm -rf "$out"/hri-* "$out"/hri_*
mkdir -p "$tree"
(cd "$src" && tar -cf - --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
   --exclude=./debian/hri --exclude=./debian/.debhelper --exclude='./debian/*.log' \
   --exclude='./debian/*.substvars' --exclude=./debian/files --exclude=./debian/debhelper-build-stamp .) |
  (cd "$tree" && tar -xf -)

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "${HRI_DEB_CHECK:-0}" = 1 ]; then
  options="parallel=$jobs"; profiles=""
  [ -z "$arch" ] || options="$options crossbuildcanrunhostbinaries"
else
  options="nocheck parallel=$jobs"; profiles="-Pnocheck"
fi
host=""
[ -z "$arch" ] || host="-a $arch"
echo "build_deb: DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc -b $host $profiles in $tree"
(cd "$tree" && DEB_BUILD_OPTIONS="$options" HRI_WERROR=${HRI_WERROR:-OFF} \
   dpkg-buildpackage -us -uc -b $host $profiles) > "$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; echo "build_deb: dpkg-buildpackage failed (log: $out/build.log)"; exit 1; }
changes=$(ls "$out"/hri_*.changes)
echo "build_deb: $(ls "$out"/hri_*.deb)"
root=""; [ "$(id -u)" != 0 ] || root=--allow-root
lintian $root --fail-on error,warning --info "$changes" ||
  { echo "build_deb: lintian found errors or warnings"; exit 1; }
rm -rf "$tree"
