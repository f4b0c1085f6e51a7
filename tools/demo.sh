#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# make demo: sample station files made with hri-dta in build/demo/, then
# ROTAKO on the simulated interface there.  Ending ROTAKO with Ctrl-C ends
# the demo with exit code 0; any other exit code is passed on.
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
# Ctrl-C is a SIGINT to the whole foreground group, this script too: caught
# here (ROTAKO gets the default handling back), so that the script lives on
# to say what happened.
trap : INT
status=0
HRI_PORT=${HRI_PORT:-sim} "$bin/rotako" || status=$?
# Ctrl-C is the demo's way out, not a failure: 255 from ROTAKO becomes 0.
if [ "$status" = 255 ]; then
  echo "The demo was ended by Ctrl-C."
  exit 0
fi
exit "$status"
