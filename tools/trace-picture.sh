#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes docs/trace-picture.png, the README's picture of the port trace as a
# timing diagram: hri-rotctld on the simulated interface runs its detection
# sweep and then one move, traced with HRI_TRACE; hri-trace turns the trace
# into a VCD; GTKWave shows it on a virtual X display (Xvfb), once the whole
# sweep and once the move's strobed write, and ImageMagick takes the two
# screenshots and puts them one above the other.
#
#   sh tools/trace-picture.sh [BUILD_DIR] [OUT.png]
#
# Needs (Debian): xvfb gtkwave imagemagick libhamlib-utils.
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
  echo "missing:$missing; run: sudo apt-get install -y xvfb gtkwave imagemagick libhamlib-utils" >&2
  exit 1
fi

work=$(mktemp -d)
daemon="" xvfb="" wave=""
cleanup() {
  for pid in $wave $daemon $xvfb; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The station and a traced run: the sweep answers at control number 5, then
# a client turns the antenna to 190 degrees, and later on to 200.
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
rotctl -m 2 -r "127.0.0.1:$port" P 190 0
sleep 0.2
rotctl -m 2 -r "127.0.0.1:$port" P 200 0
sleep 0.2
kill "$daemon"
wait "$daemon" || true
daemon=""
"$bin/hri-trace" vcd trace.txt -o trace.vcd

# Where to look, from what the cards latched: the sweep up to its answer,
# and the strobed write of the first move.
"$bin/hri-trace" check trace.txt >check.txt
sweep_end=$(grep "card latched 0x05 " check.txt | cut -d' ' -f1)
move=$(grep -A1 "card latched 0x05 " check.txt | tail -1 | cut -d' ' -f1)
ns() { awk -v s="$1" -v d="$2" 'BEGIN { printf "%d", s * 1e9 + d }'; }

Xvfb :97 -screen 0 1280x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
signals="LPT1.data LPT1.D0 LPT1.D1 LPT1.D2 LPT1.D3 LPT1.card_select_pin17 LPT1.strobe_pin1"
signals="$signals LPT1.control_present_pin11 LPT1.control_ready_pin13 LPT1.sweep_inhibit_pin15"
shot() {  # FROM_NS TO_NS PNG
  printf 'gtkwave::addSignalsFromList {%s}\ngtkwave::setZoomRangeTimes %s %s\n' \
    "$signals" "$1" "$2" >view.tcl
  DISPLAY=:97 gtkwave --rcvar 'initial_window_x 1280' --rcvar 'initial_window_y 400' \
    --rcvar 'hide_sst on' -S view.tcl trace.vcd >gtkwave.log 2>&1 &
  wave=$!
  sleep 4
  DISPLAY=:97 import -window root "$3"
  kill "$wave"
  wait "$wave" 2>/dev/null || true
  wave=""
}
shot 0 "$(ns "$sweep_end" 8000000)" sweep.png
shot "$(ns "$move" -20000)" "$(ns "$move" 10000)" write.png
cd "$here"
convert "$work/sweep.png" "$work/write.png" -append "$out"
echo "wrote $out"
