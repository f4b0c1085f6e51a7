#!/bin/sh
# Installs the Debian package made by `make package` on this (throw-away)
# Debian machine with apt, so that apt resolves its dependencies as on a
# user's system, runs the installed programs, and removes it again.  Needs
# root; CI runs it.
set -eu
build=${1:-build}
[ "$(id -u)" = 0 ] || { echo "install_check: needs root (it installs the package)"; exit 1; }
deb=$(ls "$build"/hri_*.deb | head -1)
echo "install_check: $deb"
dpkg-deb -f "$deb" Package Version Depends
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$(realpath "$deb")" >/dev/null
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y hri >/dev/null 2>&1 || true' EXIT
fail=0
for p in rotako korval latsko; do
  out=$(HRI_PORT=nonsense /usr/bin/$p 2>&1 </dev/null) && code=0 || code=$?
  [ "$code" = 2 ] && printf '%s' "$out" | grep -q HRI_PORT \
    || { echo "installed $p: exit $code, '$out'"; fail=1; }
done
[ "$(/usr/bin/hri-dta encode 0.1)" = "7D CD CC CC CC 4C" ] || { echo "installed hri-dta encode"; fail=1; }
man -w rotako >/dev/null && man -w hri-dta >/dev/null || { echo "manual pages not found by man"; fail=1; }
[ -f /usr/share/doc/hri/examples/ROTAOPAR.DTA ] || { echo "sample station files missing"; fail=1; }
[ $fail = 0 ] && echo "install_check: installed, ran and removed cleanly"
exit $fail
