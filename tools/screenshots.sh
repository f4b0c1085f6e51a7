#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# make screenshots: the main screens of rotako, korval, latsko and
# hri-calibrate as PNG
# pictures in docs/screenshots/, drawn by hri-screenshot from the real
# programs on the simulated interface.
#   sh tools/screenshots.sh BUILD_DIR OUT_DIR
set -eu
build=$1
out=$2
bin=$(cd "$build/bin" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The settings of whoever runs this must not change the pictures.
unset HRI_TRACE HRI_SIM HRI_PPDEV_LPT1 HRI_PPDEV_LPT2 NO_COLOR
export HRI_PORT=sim

# The demo's station, its constants file dated as "Päivitetty" shows it.
"$bin/hri-dta" setup --lpt 1 -o "$work/ASEMTIED.DTA" >/dev/null
"$bin/hri-dta" constants --base 20 --top 200 --per-degree 0.5 --ccw-stop 180 \
  --cw-stop 180 --guard 4 -o "$work/ROTAOPAR.DTA" >/dev/null
touch -d '1992-09-07 14:05' "$work/ROTAOPAR.DTA"

shot="$bin/hri-screenshot -C $work"

$shot -e HRI_SIM=timewarp=20 "$bin/rotako" \
  "wait=AZ-SUUNTAVAKIOT" "shot=$out/rotako-constants.png" "send= " \
  "wait=Rinnakkaisportti  Lpt1" "shot=$out/rotako-title.png" "send= " \
  "wait=Ohjauksen aloitussuunta" "send=0\r" \
  "wait=aloitussuunnasta ?" "send=90\r" \
  "wait=Porras asteissa ?" "send=30\r" \
  "wait=Muutetaan k/e ?" "shot=$out/rotako-questions.png" "send=e" \
  "wait=Suunta: Ohjaus valmis" "shot=$out/rotako-stepping.png"

$shot "$bin/korval" \
  "wait=17.12.91 ORMIK" "shot=$out/korval-title.png" "send= " \
  "wait=Lpt2 <2> ?" "send=1\r" \
  "wait=korkeuskortti <k> ?" "send=s" \
  "wait=NYT ON OLTAVA VALITTUNA" "shot=$out/korval-test.png"

$shot "$bin/latsko" \
  "wait=17.12.91 ORMIK" "shot=$out/latsko-title.png" "send= " \
  "wait=Lpt2 <2> ?" "send=1\r" \
  "wait=mittausta  k/e ?" "send=k" \
  "wait=Paina jotain" "send= " \
  "wait=MIITTAUS" "send=     " \
  "wait=5    ---> 0  0  0  0  0  1  0  1" "shot=$out/latsko-measuring.png"

# hri-calibrate on a station of its own (the port from its ASEMTIED.DTA): a
# made-up rotor at 20 on south, 0.6 per degree, one point read 2 degrees off.
cal="$work/calibrate"
mkdir -p "$cal"
cp "$work/ASEMTIED.DTA" "$cal/"
$shot -C "$cal" -e HRI_SIM=position=100,speed=200 "$bin/hri-calibrate" \
  "wait=Control number latched:" "send=N20\r" \
  "wait=latched:  20" "wait=Ready: the rotor is there" "send=A180\r" \
  "wait=Marked: control number 20" "send=N65\r" \
  "wait=latched:  65" "wait=Ready: the rotor is there" "send=P255\r" \
  "wait=Marked: control number 65" "send=N170\r" \
  "wait=latched: 170" "wait=Ready: the rotor is there" "send=P72\r" \
  "wait=Marked: control number 170" "send=N236\r" \
  "wait=latched: 236" "wait=Ready: the rotor is there" "send=C180\r" \
  "wait=Marked: control number 236" "send=N128\r" \
  "wait=latched: 128" "shot=$out/hri-calibrate-jog.png" "send=F" \
  "wait=command_per_degree" "shot=$out/hri-calibrate-fit.png"

ls "$out"/*.png
