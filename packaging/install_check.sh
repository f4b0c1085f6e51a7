#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package made by `make package` (in the directory given), checked
# (packaging/check_deb.sh), then installed, upgraded and removed on this
# (throw-away) Debian machine with the README's own commands:
#   apt install ./hri_*.deb     apt resolves its dependencies as on a user's
#                               system; the installed programs run, every
#                               manual page is found by man, the udev rule is
#                               where udev reads it
#   apt install ./NEWER.deb     the same package under a higher version, made
#                               here from the first: it replaces the installed
#                               one, and a changed /etc/default/hri-rotctld is
#                               kept
#   apt remove hri              the programs go, that setting file stays
#   apt purge hri               nothing of the package is left
# Needs root; CI runs it.
set -eu
dir=${1:-build/deb}
src=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "install_check: needs root (it installs the package)"; exit 1; }
dir=$(cd "$dir" && pwd)
deb=$(ls "$dir"/hri_*.deb | head -1)
echo "install_check: $deb"
sh "$src/packaging/check_deb.sh" "$deb" "$src/packaging/manifest"
export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d)
trap 'apt-get purge -y hri >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
# apt, the user's command, warns on standard error that its command line may
# change: only its exit code counts here.
user_apt() {
  echo "install_check: apt $*"
  apt -y "$@" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; echo "install_check: apt $* failed"; exit 1; }
}
fail=0
(cd "$dir" && user_apt install ./hri_*.deb)
version=$(dpkg-query -W -f='${Version}' hri)
for p in rotako korval latsko hri-calibrate; do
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

# The upgrade: the same files under a higher version, after the station
# changed a setting of the service.
settings=/etc/default/hri-rotctld
echo "# set by the station" >> "$settings"
dpkg-deb -R "$deb" "$work/newer"
sed -i "s/^Version: .*/Version: $version+upgrade1/" "$work/newer/DEBIAN/control"
dpkg-deb -b --root-owner-group "$work/newer" "$work/hri_${version}+upgrade1_test.deb" >/dev/null
(cd "$work" && user_apt install ./hri_*+upgrade1_test.deb)
[ "$(dpkg-query -W -f='${Version}' hri)" = "$version+upgrade1" ] ||
  { echo "the upgrade left version $(dpkg-query -W -f='${Version}' hri)"; fail=1; }
grep -qx "# set by the station" "$settings" || { echo "the upgrade lost the station's $settings"; fail=1; }
/usr/bin/rotako --version >/dev/null || { echo "rotako does not run after the upgrade"; fail=1; }

user_apt remove hri
[ ! -e /usr/bin/rotako ] || { echo "rotako left after apt remove"; fail=1; }
grep -qx "# set by the station" "$settings" || { echo "apt remove took the station's $settings"; fail=1; }
user_apt purge hri
for f in $files; do [ ! -e "$f" ] || { echo "left after purge: $f"; fail=1; }; done
[ $fail = 0 ] && echo "install_check: installed, upgraded, removed and purged cleanly"
exit $fail
