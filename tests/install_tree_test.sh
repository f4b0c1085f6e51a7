#!/bin/sh
# The installed tree of `cmake --install` with DESTDIR holds the programs,
# manual pages, README and sample station files; each installed program
# refuses a bad HRI_PORT with exit code 2 and a message naming it.
set -u
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail=0
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || { echo "install failed"; exit 1; }
for f in bin/rotako bin/korval bin/latsko bin/hri-dta bin/hri-trace share/man/man1/hri-trace.1 \
         share/man/man1/rotako.1 share/man/man1/korval.1 share/man/man1/latsko.1 share/man/man1/hri-dta.1 \
         share/doc/hri/README.md share/doc/hri/examples/ASEMTIED.DTA share/doc/hri/examples/ROTAOPAR.DTA; do
  [ -e "$stage/usr/$f" ] || { echo "missing from the installed tree: /usr/$f"; fail=1; }
done
for p in rotako korval latsko; do
  err=$(HRI_PORT=parallel "$stage/usr/bin/$p" </dev/null 2>&1 >/dev/null)
  code=$?
  [ "$code" = 2 ] || { echo "$p with a bad HRI_PORT: exit code $code, want 2"; fail=1; }
  case "$err" in
    *HRI_PORT*) ;;
    *) echo "$p with a bad HRI_PORT: message does not name HRI_PORT: $err"; fail=1 ;;
  esac
done
exit $fail
