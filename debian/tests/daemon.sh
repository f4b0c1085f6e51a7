# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the tests that need hri-rotctld running: start_daemon starts the
# installed daemon on the simulated interface (ten times as fast) in a
# station directory of the package's sample files, on a free loopback port
# ($port), with its port trace in $station/trace, and waits until it serves;
# stop_daemon ends it with SIGTERM and checks that it ended cleanly.
station=$(mktemp -d "${AUTOPKGTEST_TMP:-/tmp}/station.XXXXXX")
cp /usr/share/doc/hri/examples/ASEMTIED.DTA /usr/share/doc/hri/examples/ROTAOPAR.DTA "$station"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

start_daemon() {
  HRI_PORT=sim HRI_SIM=timewarp=10 HRI_TRACE="$station/trace" \
    hri-rotctld -T 127.0.0.1 -t "$port" --dir "$station" 2>"$station/log" &
  daemon=$!
  tries=0
  until grep -q "serving Hamlib clients" "$station/log"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 $daemon 2>/dev/null; then
      echo "hri-rotctld did not come to serve:"; cat "$station/log"; exit 1
    fi
    sleep 0.1
  done
}

stop_daemon() {
  kill -TERM $daemon
  code=0; wait $daemon || code=$?
  echo "hri-rotctld's log:"; cat "$station/log"
  [ $code = 0 ] || { echo "hri-rotctld ended with exit code $code after SIGTERM"; exit 1; }
}
