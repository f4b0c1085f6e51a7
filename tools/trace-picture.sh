#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/trace-picture.png, the README's picture of the port trace as a
# timing diagram: hri-rotctld on the simulated interface runs its detection
# sweep and then two moves, traced with HRI_TRACE; `hri-trace vcd --gtkw`
# turns the trace into a VCD and its GTKWave save file; GTKWave shows them
# on a virtual X display (Xvfb), once as the save file opens them (the whole
# trace) and once zoomed in on the first move's strobed write, and
# ImageMagick takes the two screenshots and puts them one above the other.
#
#   sh tools/trace-picture.sh [BUILD_DIR] [OUT.png]
#
# Needs (Debian): xvfb gtkwave imagemagick libhamlib-utils
# (sh packaging/deps.sh screenshots).
set -eu
build=${1:-build}
out=${2:-docs/trace-picture.png}
bin=$(cd "$build/bin" && pwd)
here=$(pwd)

missing=""
for tool in Xvfb gtkwave import convert rotctl; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "missing:$missing; run: sudo sh packaging/deps.sh screenshots" >&2
  exit 1
fi

work=$(mktemp -d)
daemon="" xvfb="" wave=""
cleanup() {
  for pid in $wave $daemon $xvfb; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
# The settings of whoever runs this must not change the picture.
unset HRI_SIM HRI_PPDEV_LPT1 HRI_PPDEV_LPT2

# The station and a traced run: the sweep answers at control number 5, then
# a client turns the antenna to 10 degrees (370 on the rotor's own scale,
# control number 115), and later on to 20.
cd "$work"
"$bin/hri-dta" setup --lpt 1 -o ASEMTIED.DTA >/dev/null
"$bin/hri-dta" constants --base 20 --top 200 --per-degree 0.5 --ccw-stop 180 --cw-stop 180 \
  --guard 4 -o ROTAOPAR.DTA >/dev/null
HRI_PORT=sim HRI_SIM=position=6 HRI_TRACE=trace.txt "$bin/hri-rotctld" -t 0 --dir . 2>log.txt &
daemon=$!
port=""
for _ in $(seq 50); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' log.txt)
  grep -q "serving Hamlib clients" log.txt && break
  sleep 0.1
done
[ -n "$port" ] || { cat log.txt >&2; exit 1; }
rotctl -m 2 -r "127.0.0.1:$port" P 10 0
sleep 0.2
rotctl -m 2 -r "127.0.0.1:$port" P 20 0
sleep 0.2
kill "$daemon"
wait "$daemon" || true
daemon=""
"$bin/hri-trace" vcd --gtkw trace.txt

# Where the first move's strobed write is, from what the cards latched.
"$bin/hri-trace" check trace.txt >check.txt
move=$(grep -A1 "card latched 0x05 " check.txt | tail -1 | cut -d' ' -f1)
grep -q "card latched 0x73 " check.txt || { cat check.txt >&2; exit 1; }
ns() { awk -v s="$1" -v d="$2" 'BEGIN { printf "%d", s * 1e9 + d }'; }

# A display of the save file's window size, on a free display number.
Xvfb -displayfd 3 -screen 0 1200x400x24 -nolisten tcp 3>display.txt >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [ -s display.txt ] && break
  sleep 0.1
done
display=:$(cat display.txt)
shot() {  # PNG [TCL]
  printf '%s\n' "${2:-}" >view.tcl
  DISPLAY=$display gtkwave -S view.tcl trace.vcd trace.gtkw >gtkwave.log 2>&1 &
  wave=$!
  sleep 4
  DISPLAY=$display import -window root "$1"
  kill "$wave"
  wait "$wave" 2>/dev/null || true
  wave=""
}
shot whole.png
from=$(ns "$move" -20000)
# (GTKWave rounds the range's start; it is set again on its own.)
shot write.png "gtkwave::setZoomRangeTimes $from $(ns "$move" 10000)
gtkwave::setWindowStartTime $from"
cd "$here"
convert "$work/whole.png" "$work/write.png" -append "$out"
echo "wrote $out"
