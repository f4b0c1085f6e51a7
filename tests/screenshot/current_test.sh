#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The screenshots in docs/screenshots/ are what the programs show now:
# drawn again into a temporary directory, each picture is the same file.
set -u
src=$1
build=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sh "$src/tools/screenshots.sh" "$build" "$out" >/dev/null || { echo "drawing the screenshots failed"; exit 1; }
fail=0
for f in "$out"/*.png; do
  name=$(basename "$f")
  cmp -s "$f" "$src/docs/screenshots/$name" ||
    { echo "docs/screenshots/$name is out of date: run make screenshots"; fail=1; }
done
for f in "$src"/docs/screenshots/*.png; do
  [ -e "$out/$(basename "$f")" ] || { echo "docs/screenshots/$(basename "$f") is drawn no more"; fail=1; }
done
exit $fail
