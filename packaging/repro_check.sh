#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The package builds reproducibly: built twice from the same source, in two
# different build paths, at two different times of day a day apart (the
# second under faketime), with another umask and time zone, the .deb files
# must be the same to the byte.  Both builds take the time the files carry
# from the changelog (SOURCE_DATE_EPOCH, which dpkg-buildpackage sets).
#
#   sh packaging/repro_check.sh DIR [FIRST]
#
# FIRST, a directory where packaging/build_deb.sh has left the package
# already (the one under test), is the first build: only the second is
# made, in DIR.
# Where they differ, diffoscope (when installed) tells how.  The packages:
# sh packaging/package_deps.sh reproducible
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: repro_check.sh DIR [FIRST]}
first_dir=${2:-}
command -v faketime >/dev/null ||
  { echo "repro_check: no faketime: run sh packaging/package_deps.sh reproducible"; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
rm -rf "$dir/first" "$dir/second-build-path"
if [ -n "$first_dir" ]; then
  first_dir=$(cd "$first_dir" && pwd)
  ls "$first_dir"/hri_*.deb >/dev/null 2>&1 ||
    { echo "repro_check: no package in $first_dir"; exit 1; }
  echo "repro_check: first build: the one in $first_dir"
else
  first_dir=$dir/first
  echo "repro_check: first build"
  (umask 022 && TZ=UTC sh "$src/packaging/build_deb.sh" "$first_dir")
fi
echo "repro_check: second build, elsewhere, a day and some hours later"
(umask 002 && TZ=Pacific/Auckland faketime -f '+29h' \
   sh "$src/packaging/build_deb.sh" "$dir/second-build-path")
fail=0
# The second build must really have run at another time.
dates=$(grep -h '^Build-Date:' "$first_dir"/*.buildinfo "$dir"/second-build-path/*.buildinfo | sort -u | wc -l)
[ "$dates" = 2 ] || { echo "repro_check: both builds ran at one time: faketime did not take"; fail=1; }
for first in "$first_dir"/*.deb; do
  name=$(basename "$first")
  second=$dir/second-build-path/$name
  if [ ! -f "$second" ]; then
    echo "repro_check: $name only in the first build"; fail=1
  elif cmp -s "$first" "$second"; then
    echo "repro_check: $name: the same ($(sha256sum < "$first" | cut -c1-16))"
  else
    echo "repro_check: $name differs between the builds"; fail=1
    ! command -v diffoscope >/dev/null || diffoscope --text - "$first" "$second" | head -n 80 || true
  fi
done
exit $fail
