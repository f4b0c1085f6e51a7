#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's command blocks are the ones that work.  Every fenced sh block
# is run, in order, each in a fresh directory that has the build as build/
# (build/bin, and build/demo with the demo's station files) and a HOME whose
# ~/station holds the same files, with the programs first on the PATH.  A
# marker on the line before a block's fence changes that:
#   <!-- readme-test: skip: REASON -->  not run here; the reason (real
#                                       hardware, root) is required
#   <!-- readme-test: terminal -->      full-screen programs: each line is run
#                                       in a pseudo-terminal by the
#                                       ReadmeTerminal test instead
#   <!-- readme-test: daemon -->        the block starts hri-rotctld, which
#                                       runs until stopped: it must answer
#                                       Hamlib's rotctl on 127.0.0.1:4533 and
#                                       end with 0 on SIGTERM
#   <!-- readme-test: rotctl -->        rotctl commands: run while
#                                       hri-rotctld serves ~/station on
#                                       127.0.0.1:4533, once in the C
#                                       locale and once in fi_FI.UTF-8
#                                       (a Finnish desktop's, decimal comma)
# The daemon blocks use the fixed port 4533 as written, so they run in a
# network namespace of their own (unshare), where no other program has it;
# where none can be made they are left out and the test ends skipped (77).
# A block of nothing but make (or sh ./run) commands is the build itself
# (sh ./run test, make test ...), which runs this suite: not run here.
# The hri-dta block's output and the files it writes are checked as well.
set -u
src=$1
bin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# block-N.sh and block-N.marker, one pair per block; blocks.txt lists them
# with the line of their fence.
awk -v dir="$work" '
  /^```sh/ { n++; b = 1; f = dir "/block-" n ".sh"; printf "" > f;
             print prev > (dir "/block-" n ".marker"); print n, NR > (dir "/blocks.txt"); next }
  b && /^```/ { b = 0; next }
  b { print > f; next }
  NF { prev = $0 }
' "$src/README.md"
[ -s "$work/blocks.txt" ] || { echo "no sh blocks found in README.md"; exit 1; }

# The demo's station files, as tools/demo.sh makes them.
make_station() {
  mkdir -p "$1"
  "$bin/hri-dta" setup --lpt 1 --force -o "$1/ASEMTIED.DTA" >/dev/null &&
  "$bin/hri-dta" constants --base 20 --top 200 --per-degree 0.5 --ccw-stop 180 \
    --cw-stop 180 --guard 4 --force -o "$1/ROTAOPAR.DTA" >/dev/null
}

# The daemon blocks' runners, each run in a new network namespace with its
# loopback up: root makes one directly (unshare -n, in a chroot too, where
# no user namespace can be made), another user in a user namespace of its
# own that maps it to root (unshare -rn).
if [ "$(id -u)" = 0 ]; then
  netns="unshare -n"
else
  netns="unshare -rn"
fi
$netns sh -c 'ip link set lo up' 2>/dev/null || netns=no

# daemon: the block is started in the background, Hamlib's rotctl must get
# an answer from it, and SIGTERM must end it with 0.
cat > "$work/daemon.sh" <<'EOF_DAEMON'
ip link set lo up
setsid sh -e "$1" >daemon.log 2>&1 </dev/null &
pid=$!
i=0
until rotctl -m 2 -r 127.0.0.1:4533 p >/dev/null 2>&1; do
  i=$((i + 1))
  kill -0 $pid 2>/dev/null || { echo "the block ended before it answered:"; cat daemon.log; exit 1; }
  [ $i -lt 100 ] || { echo "no answer on 127.0.0.1:4533:"; cat daemon.log; kill -9 -$pid; exit 1; }
  sleep 0.1
done
# SIGTERM to the block's whole process group (its shell and the daemon);
# the daemon must end in order.
kill -TERM -$pid
i=0
while kill -0 -$pid 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the daemon did not end on SIGTERM:"; cat daemon.log; kill -9 -$pid; exit 1; }
  sleep 0.1
done
tail -n 1 daemon.log | grep -q "hri-rotctld: stopped" ||
  { echo "the daemon did not end in order on SIGTERM:"; cat daemon.log; exit 1; }
EOF_DAEMON

# rotctl: hri-rotctld serves ~/station (sped up) while the block runs.
cat > "$work/rotctl.sh" <<'EOF_ROTCTL'
ip link set lo up
HRI_SIM=timewarp=20 hri-rotctld --dir "$HOME/station" >daemon.log 2>&1 </dev/null &
pid=$!
i=0
until rotctl -m 2 -r 127.0.0.1:4533 p >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "hri-rotctld does not answer:"; cat daemon.log; kill $pid; exit 1; }
  sleep 0.1
done
sh -e "$1"
code=$?
kill $pid
wait $pid || { echo "hri-rotctld did not end cleanly:"; cat daemon.log; exit 1; }
exit $code
EOF_ROTCTL

fail=0
not_run=no
dta_dir=
while read -r n line; do
  marker=$(cat "$work/block-$n.marker")
  case "$marker" in
    *"readme-test: skip:"*)
      reason=$(printf '%s' "$marker" | sed 's/.*readme-test: skip: *//; s/ *-->.*//')
      [ -n "$reason" ] || { echo "README line $line: a skipped block without a reason"; fail=1; }
      continue ;;
    *"readme-test: terminal"*) continue ;;
    *"readme-test: daemon"* | *"readme-test: rotctl"*)
      if [ "$netns" = no ]; then
        echo "README line $line: not run: no network namespace can be made here (unshare -n, or -rn as a user)"
        not_run=yes
        continue
      fi ;;
    *"readme-test"*) echo "README line $line: unknown marker: $marker"; fail=1; continue ;;
  esac
  grep -v '^[[:space:]]*$' "$work/block-$n.sh" | grep -qv '^\(make\|sh \./run\)\( \|$\)' || continue
  case "$marker" in
    *"readme-test: daemon"*) how="$netns sh $work/daemon.sh"; locales=inherited ;;
    *"readme-test: rotctl"*) how="$netns sh $work/rotctl.sh"; locales="C fi_FI.UTF-8" ;;
    *) how="sh -e"; locales=inherited ;;
  esac
  for locale in $locales; do
    run="$work/run-$n-$locale"
    mkdir -p "$run/build" "$run/home"
    ln -s "$bin" "$run/build/bin"
    make_station "$run/build/demo" && make_station "$run/home/station" ||
      { echo "cannot make the demo's station files"; exit 1; }
    if [ "$locale" = inherited ]; then
      in=""
    else
      in=" (in the $locale locale)"
      # The locale must be there (the tests' own, through LOCPATH), or the
      # run would quietly be one more in C.
      [ "$locale" = C ] || [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" = UTF-8 ] ||
        { echo "README line $line: the $locale locale cannot be loaded"; fail=1; continue; }
    fi
    out=$(cd "$run" && export HOME="$run/home" PATH="$bin:$PATH" &&
          if [ "$locale" != inherited ]; then export LANG="$locale" LC_ALL="$locale"; fi &&
          timeout 60 $how "$work/block-$n.sh" </dev/null 2>&1)
    code=$?
    if [ $code != 0 ]; then
      echo "README line $line: the block failed$in with exit code $code:"
      sed 's/^/    /' "$work/block-$n.sh"
      printf '%s\n' "$out" | sed 's/^/  | /'
      fail=1
    fi
    # rotctl's turn to 90 degrees, read back: the daemon moved, and told it.
    if grep -q "P 90 0 p" "$work/block-$n.sh" &&
       ! printf '%s\n' "$out" | grep -qx '90[.,]00*'; then
      echo "README line $line: P 90 0 p did not read back 90 degrees$in:"
      printf '%s\n' "$out" | sed 's/^/  | /'
      fail=1
    fi
    # The first such block (a later one may fit constants to points).
    if [ -z "$dta_dir" ] && grep -q "hri-dta constants" "$work/block-$n.sh"; then
      dta_dir=$run
      dta_out=$out
    fi
  done
done < "$work/blocks.txt"

# The station-files block: what it prints and the files it writes.
if [ -z "$dta_dir" ]; then
  echo "no hri-dta constants example found in README"
  fail=1
else
  [ "$(wc -c < "$dta_dir/ASEMTIED.DTA")" = 23 ] || { echo "ASEMTIED.DTA is not 23 bytes"; fail=1; }
  [ "$(wc -c < "$dta_dir/ROTAOPAR.DTA")" = 38 ] || { echo "ROTAOPAR.DTA is not 38 bytes"; fail=1; }
  for want in "command_base = 20" "command_top = 200" "command_per_degree = 0.5" \
              "ccw_stop_direction = 180" "guard_band = 4" \
              "Changed ROTAOPAR.DTA: guard_band = 6" "7D CD CC CC CC 4C" "0.1"; do
    printf '%s\n' "$dta_out" | grep -qF -- "$want" ||
      { echo "README example output lacks: $want"; fail=1; }
  done
fi
# Blocks left out for want of a network namespace, all else passed: the
# test is reported skipped (77), not passed.
[ $fail = 0 ] && [ $not_run = yes ] && exit 77
exit $fail
