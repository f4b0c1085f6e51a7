#!/bin/sh
# The Debian package, the Debian way: a copy of the source tree (without
# build directories) built with `dpkg-buildpackage -us -uc -b` from debian/,
# then checked with lintian, which must report no error and no warning.
#
#   sh packaging/build_deb.sh OUT
# leaves OUT/hri_<version>_<arch>.deb (and the .changes and .buildinfo).
# The tests of the suite are not run again in the package build (nocheck)
# unless HRI_DEB_CHECK=1; HRI_WERROR=ON makes warnings errors; JOBS sets the
# parallel jobs.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build_deb.sh OUT}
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
else
  options="nocheck parallel=$jobs"; profiles="-Pnocheck"
fi
echo "build_deb: dpkg-buildpackage -us -uc -b $profiles in $tree"
(cd "$tree" && DEB_BUILD_OPTIONS="$options" HRI_WERROR=${HRI_WERROR:-OFF} \
   dpkg-buildpackage -us -uc -b $profiles) > "$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; echo "build_deb: dpkg-buildpackage failed (log: $out/build.log)"; exit 1; }
changes=$(ls "$out"/hri_*.changes)
echo "build_deb: $(ls "$out"/hri_*.deb)"
root=""; [ "$(id -u)" != 0 ] || root=--allow-root
lintian $root --fail-on error,warning --info "$changes" ||
  { echo "build_deb: lintian found errors or warnings"; exit 1; }
rm -rf "$tree"
