#!/bin/sh
# The README's hri-dta example commands are the ones that work: run the
# fenced block of the station-files section and check what they print and
# write.
set -u
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first fenced sh block after the "The station files and hri-dta" heading.
awk '/^## The station files and hri-dta/{s=1} s&&/^```sh/{b=1;next} b&&/^```/{exit} b{print}' \
  "$src/README.md" > "$work/example.sh"
grep -q "hri-dta constants" "$work/example.sh" || { echo "no hri-dta example found in README"; exit 1; }
cd "$work"
out=$(PATH="$bin:$PATH" sh -e example.sh 2>&1) || { echo "README example failed: $out"; exit 1; }
fail=0
[ "$(wc -c < ASEMTIED.DTA)" = 23 ] || { echo "ASEMTIED.DTA is not 23 bytes"; fail=1; }
[ "$(wc -c < ROTAOPAR.DTA)" = 38 ] || { echo "ROTAOPAR.DTA is not 38 bytes"; fail=1; }
for want in "command_base = 20" "command_top = 200" "command_per_degree = 0.5" \
            "ccw_stop_direction = 180" "guard_band = 4" "7D CD CC CC CC 4C" "0.1"; do
  printf '%s\n' "$out" | grep -qF -- "$want" || { echo "README example output lacks: $want"; fail=1; }
done
[ $fail = 0 ] || printf '%s\n' "$out"
exit $fail
