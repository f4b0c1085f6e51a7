#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# make fuzz: every libFuzzer target for FUZZ_SECONDS seconds, starting from
# the committed corpus; prints executions and crashes per target.  A crash
# leaves its input in <build>/artifacts/: copy it into fuzz/corpus/<target>/
# so that the normal test suite replays it from then on.  A target runs on
# one core: JOBS of them (default all cores) run at once.
set -u
build=$(cd "$1" && pwd)   # absolute: a target may change its directory
src=$(pwd)
seconds=${2:-30}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$build/artifacts" "$build/corpus"

fuzz() {
  name=$(basename "$1")
  # libFuzzer ends without the program's own clean-up: the target's scratch
  # files go into a directory of its own here, removed after it.
  scratch="$build/tmp/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  TMPDIR="$scratch" "$1" -max_total_time="$seconds" -print_final_stats=1 -max_len=512 -timeout=10 -close_fd_mask=3 \
    -artifact_prefix="$build/artifacts/$name-" \
    "$build/corpus/$name" "$src/fuzz/corpus/$name" >"$build/$name.log" 2>&1
  rm -rf "$scratch"
}

running=0
for bin in "$build"/bin/*_fuzz; do
  name=$(basename "$bin")
  mkdir -p "$build/corpus/$name"
  rm -f "$build/artifacts/$name-"*
  fuzz "$bin" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

total_crashes=0
summary=""
for bin in "$build"/bin/*_fuzz; do
  name=$(basename "$bin")
  log="$build/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  crashes=$(ls "$build/artifacts/$name-"* 2>/dev/null | wc -l)
  total_crashes=$((total_crashes + crashes))
  summary="$summary$(printf '%-22s executions %10s   crashes %s' "$name" "${execs:-?}" "$crashes")
"
  if [ "$crashes" != 0 ]; then tail -40 "$log"; fi
done
echo "== fuzz summary (${seconds} s per target, $jobs at a time)"
printf '%s' "$summary"
echo "crashes found: $total_crashes"
[ "$total_crashes" = 0 ]
