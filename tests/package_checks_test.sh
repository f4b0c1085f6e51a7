#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The package check catches a broken package: the package made by the
# debian_package test, each time with one fault put in, must be refused by
# packaging/check_deb.sh with a message naming the fault.
set -u
src=$1
out=$2
deb=$(ls "$out"/hri_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package in $out (the debian_package test makes it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { sh "$src/packaging/check_deb.sh" "$1" "$src/packaging/manifest"; }

got=$(check "$deb" 2>&1) || { echo "the good package is refused: $got"; exit 1; }

fail=0
# fault | what is done to the unpacked package | what the check must say
while IFS='|' read -r fault change message; do
  rm -rf "$work/tree"
  dpkg-deb -R "$deb" "$work/tree"
  (cd "$work/tree" && eval "$change")
  dpkg-deb --root-owner-group -b "$work/tree" "$work/broken.deb" >/dev/null
  got=$(check "$work/broken.deb" 2>&1) && code=0 || code=$?
  if [ "$code" = 0 ]; then
    echo "$fault: the check passed the package"; fail=1
  elif ! printf '%s\n' "$got" | grep -qF -- "$message"; then
    echo "$fault: the check did not say '$message': $got"; fail=1
  fi
done <<'TABLE'
no Depends|sed -i '/^Depends:/d' DEBIAN/control|does not depend on the run-time library libc6
Depends without ncursesw|sed -i 's/^Depends:.*/Depends: libc6 (>= 2.34), libstdc++6 (>= 12)/' DEBIAN/control|does not depend on the run-time library libncursesw6|libtinfo6
a build package in Depends|sed -i 's/^Depends: /Depends: libgtest-dev, /' DEBIAN/control|depends on a build package (-dev)
no hri-rotctld|rm usr/bin/hri-rotctld|not in the package: /usr/bin/hri-rotctld
no hri-rotctld manual page|rm usr/share/man/man1/hri-rotctld.1*|not in the package: /usr/share/man/man1/hri-rotctld.1
a program without a manual page|cp usr/bin/rotako usr/bin/hri-extra|no manual page for /usr/bin/hri-extra
no udev rule|rm -r lib/udev|not in the package: /lib/udev/rules.d/60-hri-parport.rules
a service started on installation|mkdir -p lib/systemd/system && touch lib/systemd/system/hri-rotctld.service && printf '#!/bin/sh\ndeb-systemd-invoke start hri-rotctld.service\n' > DEBIAN/postinst && chmod 755 DEBIAN/postinst|postinst starts its service
a service enabled on installation|mkdir -p lib/systemd/system && touch lib/systemd/system/hri-rotctld.service && printf '#!/bin/sh\ndeb-systemd-helper enable hri-rotctld.service\n' > DEBIAN/postinst && chmod 755 DEBIAN/postinst|postinst enables its service on installation
TABLE
exit $fail
