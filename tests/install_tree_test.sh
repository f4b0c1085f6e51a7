#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The installed tree of `cmake --install` with DESTDIR holds every path of
# packaging/manifest marked "tree" (the five programs and their manual pages
# among them), a manual page for every program it installs, and each
# installed program refuses a bad HRI_PORT with exit code 2 and a message
# naming it.
set -u
build=$1
manifest=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail=0
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || { echo "install failed"; exit 1; }
for f in $(awk '$1 == "tree" {print $2}' "$manifest"); do
  [ -e "$stage/$f" ] || { echo "missing from the installed tree: /$f"; fail=1; }
done
for program in "$stage"/usr/bin/*; do
  name=$(basename "$program")
  [ -e "$stage/usr/share/man/man1/$name.1" ] || { echo "no manual page installed for /usr/bin/$name"; fail=1; }
done
for p in rotako korval latsko hri-calibrate; do
  err=$(HRI_PORT=parallel "$stage/usr/bin/$p" </dev/null 2>&1 >/dev/null)
  code=$?
  [ "$code" = 2 ] || { echo "$p with a bad HRI_PORT: exit code $code, want 2"; fail=1; }
  case "$err" in
    *HRI_PORT*) ;;
    *) echo "$p with a bad HRI_PORT: message does not name HRI_PORT: $err"; fail=1 ;;
  esac
done
exit $fail
