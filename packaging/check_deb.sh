#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# What a Debian package of these programs must be:
#   sh packaging/check_deb.sh DEB MANIFEST
# its Depends are the run-time libraries the programs are linked with, as
# dpkg-shlibdeps finds them (libc6, libstdc++6, ncursesw), and nothing from
# the build; it holds every path of the manifest (programs, manual pages,
# documentation, the udev rule where udev reads rules; any may be
# compressed), and a manual page
# for every program it installs, and a systemd service it holds is neither
# enabled nor started on installation.  Prints each fault; exit code 1 on any.
set -u
deb=$1
manifest=$2
fail=0
depends=$(dpkg-deb -f "$deb" Depends)
echo "check_deb: $(basename "$deb"): Depends: $depends"
for lib in libc6 libstdc++6 "libncursesw6|libtinfo6"; do
  names=$(printf '%s\n' "$depends" | tr ',' '\n' | awk '{print $1}')
  printf '%s\n' "$names" | grep -Fqx -e "${lib%|*}" -e "${lib#*|}" ||
    { echo "check_deb: the package does not depend on the run-time library $lib"; fail=1; }
done
for bad in -dev gtest benchmark vterm cmake debhelper; do
  case "$depends" in *$bad*) echo "check_deb: the package depends on a build package ($bad)"; fail=1 ;; esac
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; s|/$||')
for path in $(awk '$1 == "tree" || $1 == "deb" {print $2}' "$manifest"); do
  # dh_compress may have compressed a manual page or a document.
  printf '%s\n' "$contents" | grep -Eqx "$path(\\.gz)?" || { echo "check_deb: not in the package: /$path"; fail=1; }
done
for program in $(printf '%s\n' "$contents" | sed -n 's|^usr/bin/\(..*\)$|\1|p'); do
  printf '%s\n' "$contents" | grep -Eqx "usr/share/man/man1/$program\\.1(\\.gz)?" ||
    { echo "check_deb: no manual page for /usr/bin/$program"; fail=1; }
done
# A service it installs stays off until the station turns it on.
if printf '%s\n' "$contents" | grep -q '^lib/systemd/system/.*\.service$'; then
  scripts=$(mktemp -d)
  dpkg-deb -e "$deb" "$scripts"
  # dh_installsystemd --no-enable --no-start: the postinst re-enables a
  # service only where the station had enabled it before (debian-installed),
  # and starts none.
  postinst=$(cat "$scripts/postinst" 2>/dev/null || true)
  if printf '%s\n' "$postinst" | grep -q 'deb-systemd-invoke'; then
    echo "check_deb: the package's postinst starts its service"; fail=1
  fi
  if printf '%s\n' "$postinst" | grep -q 'deb-systemd-helper enable' &&
     ! printf '%s\n' "$postinst" | grep -q 'deb-systemd-helper debian-installed'; then
    echo "check_deb: the package's postinst enables its service on installation"; fail=1
  fi
  rm -rf "$scripts"
fi
exit $fail
