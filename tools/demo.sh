#!/bin/sh
# make demo: sample station files made with hri-dta in build/demo/, then
# ROTAKO on the simulated interface there.
set -eu
build=${1:-build}
bin=$(cd "$build/bin" && pwd)
mkdir -p "$build/demo"
cd "$build/demo"
"$bin/hri-dta" setup --lpt 1 --force -o ASEMTIED.DTA >/dev/null
"$bin/hri-dta" constants --base 20 --top 200 --per-degree 0.5 --ccw-stop 180 \
  --cw-stop 180 --guard 4 --force -o ROTAOPAR.DTA >/dev/null
echo "Station files in $(pwd): ASEMTIED.DTA (LPT1), ROTAOPAR.DTA"
echo "Starting ROTAKO on the simulated interface (Ctrl-C ends it)."
HRI_PORT=${HRI_PORT:-sim} exec "$bin/rotako"
