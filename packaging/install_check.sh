#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package made by `make package` (in the directory given), checked
# (packaging/check_deb.sh), then installed on this (throw-away) Debian
# machine with apt, so that apt resolves its dependencies as on a user's
# system; the installed programs run, every manual page is found by man, the
# udev rule is where udev reads it; then it is purged, and nothing of it may
# be left.  Needs root; CI runs it.
set -eu
dir=${1:-build/deb}
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "install_check: needs root (it installs the package)"; exit 1; }
deb=$(ls "$dir"/hri_*.deb | head -1)
echo "install_check: $deb"
sh "$src/packaging/check_deb.sh" "$deb" "$src/packaging/manifest"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$(realpath "$deb")" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y hri >/dev/null 2>&1 || true' EXIT
fail=0
for p in rotako korval latsko; do
  out=$(HRI_PORT=nonsense /usr/bin/$p 2>&1 </dev/null) && code=0 || code=$?
  [ "$code" = 2 ] && printf '%s' "$out" | grep -q HRI_PORT \
    || { echo "installed $p: exit $code, '$out'"; fail=1; }
done
[ "$(/usr/bin/hri-dta encode 0.1)" = "7D CD CC CC CC 4C" ] || { echo "installed hri-dta encode"; fail=1; }
/usr/bin/hri-rotctld --version >/dev/null 2>&1 || { echo "installed hri-rotctld --version failed"; fail=1; }
for page in $(awk '$1 == "tree" {print $2}' "$src/packaging/manifest" | sed -n 's|^usr/share/man/man1/\(.*\)\.1$|\1|p'); do
  man -w "$page" >/dev/null 2>&1 || { echo "manual page $page not found by man"; fail=1; }
done
[ -f /usr/share/doc/hri/examples/ROTAOPAR.DTA ] || { echo "sample station files missing"; fail=1; }
[ -f /lib/udev/rules.d/60-hri-parport.rules ] || { echo "udev rule not in /lib/udev/rules.d"; fail=1; }
files=$(dpkg -L hri | while read -r f; do [ -f "$f" ] && echo "$f"; done)
DEBIAN_FRONTEND=noninteractive apt-get purge -y hri >/dev/null
for f in $files; do [ ! -e "$f" ] || { echo "left after purge: $f"; fail=1; }; done
[ $fail = 0 ] && echo "install_check: installed, ran and purged cleanly"
exit $fail
