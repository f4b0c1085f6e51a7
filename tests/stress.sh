#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The pseudo-terminal tests whose timing the machine's load could upset,
# and hri-rotctld's endings on a stop signal (timeout(1) sends it twice),
# run many times at once: COPIES copies of each group side by side, ROUNDS
# rounds.  Usage: stress.sh BUILD_DIR.  Ends non-zero when any run failed,
# with that run's output shown.
set -u
bin="$1/bin"
copies="${STRESS_COPIES:-16}"
rounds="${STRESS_ROUNDS:-10}"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# program:filter
groups="
terminal_rotako_e2e_test:Rotako.EveryEndingDuringTheDetectionWait
terminal_signals_e2e_test:TerminalSignals.*
terminal_robustness_e2e_test:TerminalRobustness.*
terminal_keys_e2e_test:TerminalKeys.*
terminal_resize_e2e_test:TerminalResize.*
rotctld_daemon_e2e_test:RotctldServing.SecondStopSignalWhileEndingLosesNoLogLine
tools_hri_trace_vcd_e2e_test:LiveRotctld.*
"

passed=0
failed=0
round=1
while [ "$round" -le "$rounds" ]; do
  for group in $groups; do
    program="${group%%:*}"
    filter="${group#*:}"
    runs=""
    copy=1
    while [ "$copy" -le "$copies" ]; do
      "$bin/$program" --gtest_filter="$filter" >"$logs/$copy.log" 2>&1 &
      runs="$runs $!:$copy"
      copy=$((copy + 1))
    done
    for run in $runs; do
      if wait "${run%%:*}"; then
        passed=$((passed + 1))
      else
        failed=$((failed + 1))
        echo "== round $round, $program --gtest_filter=$filter failed:"
        grep -B2 -A12 "Failure" "$logs/${run#*:}.log" | head -60
      fi
    done
  done
  echo "round $round of $rounds done"
  round=$((round + 1))
done
echo "stress: $passed passed, $failed failed"
[ "$failed" = 0 ]
