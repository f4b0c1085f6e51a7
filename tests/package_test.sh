#!/bin/sh
# The Debian package made by CPack: its dependencies are the run-time
# libraries (ncursesw among them) and nothing from the build, and it holds
# the programs, manual pages and documentation.
set -u
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package made"; cat "$out/cpack.log"; exit 1; }
fail=0
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
case "$depends" in
  *libncursesw6*|*libtinfo6*) ;;
  *) echo "the package does not depend on the ncursesw run-time library"; fail=1 ;;
esac
for bad in -dev gtest benchmark vterm cmake; do
  case "$depends" in *$bad*) echo "the package depends on a build package ($bad)"; fail=1 ;; esac
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/rotako ./usr/bin/korval ./usr/bin/latsko ./usr/bin/hri-dta \
         ./usr/share/man/man1/rotako.1 ./usr/share/doc/hri/README.md \
         ./usr/share/doc/hri/examples/ROTAOPAR.DTA; do
  printf '%s\n' "$contents" | grep -q " $f\$" || { echo "not in the package: $f"; fail=1; }
done
exit $fail
