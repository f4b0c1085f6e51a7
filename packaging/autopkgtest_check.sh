#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The package's own tests (debian/tests/control) as Debian's CI runs them
# on the installed package: autopkgtest with the null runner, on this
# (throw-away) machine, with the .deb that `make package` left in DIR.
#
#   sh packaging/autopkgtest_check.sh DIR
#
# autopkgtest installs the package and the tests' dependencies with apt
# (so it needs root) and runs every test; the package is purged afterwards.
# autopkgtest itself: sh packaging/package_deps.sh autopkgtest
set -eu
dir=${1:?usage: autopkgtest_check.sh DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "autopkgtest_check: needs root (the null runner installs the package)"; exit 1; }
command -v autopkgtest >/dev/null ||
  { echo "autopkgtest_check: no autopkgtest: run sh packaging/package_deps.sh autopkgtest"; exit 1; }
deb=$(ls "$dir"/hri_*.deb | head -1)
out=$(cd "$dir" && pwd)/autopkgtest
rm -rf "$out"
# Only a package that was not there before is taken away again.
installed_before=$(dpkg-query -W -f='${Status}' hri 2>/dev/null || true)
cleanup() {
  case $installed_before in
    *"install ok installed"*) ;;
    *) DEBIAN_FRONTEND=noninteractive apt-get purge -y -q hri >/dev/null 2>&1 || true ;;
  esac
}
trap cleanup EXIT
echo "autopkgtest_check: $deb, tests from $src/debian/tests"
code=0
autopkgtest --output-dir "$out" "$(realpath "$deb")" "$src/" -- null >"$out.log" 2>&1 || code=$?
grep -E '^[a-z0-9.+-]+ +(PASS|FAIL|SKIP|FLAKY)' "$out/summary" || true
# 0: every test passed (2 would be some skipped, 8 none run).
case $code in
  0) echo "autopkgtest_check: passed" ;;
  *) tail -n 40 "$out.log"; echo "autopkgtest_check: autopkgtest exit code $code (log: $out.log)"; exit 1 ;;
esac
