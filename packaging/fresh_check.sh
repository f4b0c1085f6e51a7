#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's two set-up commands on a pristine Debian, as a new user meets
# them: a minimal root (mmdebstrap --variant=minbase, with git) made from this
# machine's own apt sources, a clean clone of the committed HEAD in it, the two
# commands read out of the README's first sh block and run there unchanged:
# first as an ordinary user (each must stop with the one command to run),
# then as root, in a tree shared with a group as a team's project directory
# is: the demo in an 80x25 pseudo-terminal through its first screens to a
# Ctrl-C, then the tests, which must all pass (the README's examples among
# them, tests/readme_examples_test.sh) and leave /tmp and /dev/shm as they
# were; then the tests as user nobody in that same tree, and as nobody
# building a clone of its own as a package builder would
# (packaging/second_user_check.sh).
# Needs root.
#
# Settings (environment): FRESH_DIR (the root is made in a new directory
# below it, removed afterwards; default /var/tmp), FRESH_CACHE (downloaded
# .deb files kept between runs; default /var/cache/hri-fresh-check),
# FRESH_KEEP=1 (leave the root for a look), FRESH_LOGS (where the demo's
# and the tests' output are kept; default build/fresh-check), JOBS (parallel
# compile jobs in the root, passed on to make; default all cores).
set -eu
cd "$(dirname "$0")/.."
SRC=$(pwd)
[ "$(id -u)" = 0 ] || { echo "fresh-check: needs root (it makes a Debian root and chroots into it)"; exit 1; }
FRESH_CACHE=${FRESH_CACHE:-/var/cache/hri-fresh-check}
mkdir -p "$FRESH_CACHE" "${FRESH_DIR:-/var/tmp}"
work=$(mktemp -d "${FRESH_DIR:-/var/tmp}/hri-fresh.XXXXXX")
root=$work/root
logs=${FRESH_LOGS:-$SRC/build/fresh-check}
mkdir -p "$logs"
log() { echo "fresh-check: $*"; }
started=$(date +%s)
phase_start=$started
phase() {
  now=$(date +%s)
  log "$1 ($((now - phase_start)) s)"
  phase_start=$now
}

mounted=""
cleanup() {
  for m in $mounted; do umount -R "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  cp "$work"/*.log "$logs"/ 2>/dev/null || true
  cp -r "$root/root/second-user-check" "$logs"/ 2>/dev/null || true
  if grep -qF -e " $root/" -e " $root " /proc/self/mounts; then
    log "something is still mounted below $root: not removing it"
  elif [ "${FRESH_KEEP:-0}" = 1 ]; then
    log "root kept in $root"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# --- The two commands, as the committed README prints them ----------------
git -C "$SRC" show HEAD:README.md | awk '/^```sh/{b=1;next} b&&/^```/{exit} b{print}' | sed 's/[[:space:]]*#.*//; /^[[:space:]]*$/d' \
  > "$work/commands"
[ "$(wc -l < "$work/commands")" = 2 ] ||
  { log "the README's first sh block does not hold two commands:"; cat "$work/commands"; exit 1; }
demo_cmd=$(grep demo "$work/commands" || true)
test_cmd=$(grep -v demo "$work/commands" || true)
[ -n "$demo_cmd" ] && [ -n "$test_cmd" ] ||
  { log "no demo command and test command in the README:"; cat "$work/commands"; exit 1; }
log "demo command: $demo_cmd"
log "test command: $test_cmd"

# --- A pristine root from this machine's apt sources ------------------------
sources=""
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -qv '^[[:space:]]*\(#\|$\)' "$f" && sources="$sources $f"
done
[ -n "$sources" ] || { log "no apt sources on this machine"; exit 1; }
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
log "making a $suite minbase root from$sources"
mounted="$root/var/cache/apt/archives"  # by the setup hook, should mmdebstrap stop half-way
# shellcheck disable=SC2086
mmdebstrap --quiet --mode=root --variant=minbase --include=git \
  --skip=download/empty \
  --setup-hook="mkdir -p \"\$1/var/cache/apt/archives\" && mount --bind '$FRESH_CACHE' \"\$1/var/cache/apt/archives\"" \
  --customize-hook="umount \"\$1/var/cache/apt/archives\"" \
  "$suite" "$root" $sources
phase "root made"

# The root as a user's machine: a file system of its own at / (a bind
# mount, so that a mount namespace made inside can change its propagation,
# as packaging/second_user_check.sh does), processes, devices,
# pseudo-terminals, the network's name servers; apt's downloads kept in the
# cache.
mount --bind "$root" "$root" && mount --make-private "$root" && mounted="$root $mounted"
mount -t proc proc "$root/proc" && mounted="$root/proc $mounted"
mount -t sysfs sysfs "$root/sys" && mounted="$root/sys $mounted"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted="$root/dev $mounted"
mount --bind "$FRESH_CACHE" "$root/var/cache/apt/archives" && mounted="$root/var/cache/apt/archives $mounted"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# A clean clone of what is committed, where root works on it with group
# nogroup (user nobody's, who runs the tests there after root), and another
# one for an ordinary user.
tree=/srv/hri
git clone -q "$SRC" "$root$tree"
sh packaging/share_tree.sh "$root$tree" 65534
git clone -q "$SRC" "$root/tmp/hri"
chown -R 65534:65534 "$root/tmp/hri"
log "clone of $(git -C "$root$tree" log -1 --format='%h %s') in $tree"

root_env="HOME=/root TERM=xterm PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
[ -z "${JOBS:-}" ] || root_env="$root_env JOBS=$JOBS"
# shellcheck disable=SC2086
in_root() { chroot "$root" /usr/bin/env -i $root_env "$@"; }

pristine=$(in_root dpkg-query -W -f='${Package}\n' | wc -l)
log "the pristine root has $pristine packages"

# --- As an ordinary user: nothing installed, the one command printed --------
fail=0
for cmd in "$demo_cmd" "$test_cmd"; do
  out=$(chroot --userspec=65534:65534 "$root" /usr/bin/env -i HOME=/tmp PATH=/usr/bin:/bin \
        sh -c "cd /tmp/hri && $cmd" </dev/null 2>&1) && code=0 || code=$?
  case "$code:$out" in
    0:*) log "as a user, '$cmd' succeeded with nothing installed"; fail=1 ;;
    *"apt-get install -y --no-install-recommends"*"su -c"*) ;;
    *) log "as a user, '$cmd' did not print the command to run:"; printf '%s\n' "$out"; fail=1 ;;
  esac
done
[ $fail = 0 ] || exit 1
rm -rf "$root/tmp/hri"
phase "as a user: both commands print the command to run"

# --- As root: the demo in a pseudo-terminal ---------------------------------
# The command is exec'd, as a shell at a terminal runs it in the foreground:
# the Ctrl-C reaches it and what it starts, not a shell waiting around it.
if ! /usr/bin/python3 packaging/fresh_demo.py "$work/demo.log" \
     chroot "$root" /usr/bin/env -i $root_env sh -c "umask 002 && cd $tree && exec $demo_cmd"; then
  log "the demo failed; its output:"
  tail -c 6000 "$work/demo.log"
  exit 1
fi
in_root dpkg-query -W -f='${Package}\n' > "$work/after-demo.txt"
log "installed for the demo: $(($(wc -l < "$work/after-demo.txt") - pristine)) packages"
for p in libgtest-dev libvterm-dev libbenchmark-dev libhamlib-utils strace; do
  grep -qx "$p" "$work/after-demo.txt" && { log "the demo installed a test package: $p"; fail=1; }
done
# The demo builds the programs and nothing else.
programs=$(sed -n 's|^tree usr/bin/||p' packaging/manifest)
extra=$(ls "$root$tree/build/bin" | grep -vxF "$programs" || true)
[ -z "$extra" ] || { log "the demo built more than the programs:" $extra; fail=1; }
[ $fail = 0 ] || exit 1
phase "demo: built, first screens, Ctrl-C"

# --- As root: the tests -----------------------------------------------------
ls -A "$root/dev/shm" > "$work/shm-before.txt"
if ! in_root sh -c "umask 002 && cd $tree && $test_cmd" </dev/null > "$work/test.log" 2>&1; then
  log "the tests failed (whole output in $logs/test.log):"
  sed -n '/The following tests FAILED/,$p' "$work/test.log"
  for t in $(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Failed)$/\1/p' "$work/test.log"); do
    log "output of $t:"
    awk -v t="$t" 'index($0, " Test #") && index($0, " " t " ") {p=1} p && /^ *Start / {exit} p' \
      "$work/test.log" | tail -n 60
  done
  exit 1
fi
sed -n '/tests passed/,$p' "$work/test.log"
grep -q "100% tests passed" "$work/test.log" || { log "ctest did not report all tests passed"; exit 1; }
! grep -q "(Skipped)" "$work/test.log" || { log "tests were skipped on the fresh machine"; exit 1; }
log "installed for the tests: $(($(in_root dpkg-query -W -f='${Package}\n' | wc -l) - pristine)) packages"
left=$(ls -A "$root/tmp")
[ -z "$left" ] || { log "the demo and the tests left this in /tmp:"; ls -lA "$root/tmp"; exit 1; }
left=$(ls -A "$root/dev/shm" | grep -vxF -f "$work/shm-before.txt" || true)
[ -z "$left" ] || { log "the tests left this in /dev/shm:" $left; exit 1; }
phase "tests: all passed, nothing left in /tmp or /dev/shm"

# --- A second user after root ------------------------------------------------
# User nobody's test run in the tree where root's just passed, then nobody's
# own clone built and tested as a package builder would, each leaving the
# fresh /tmp they share empty (packaging/second_user_check.sh).
if ! in_root sh -c "cd $tree && sh packaging/second_user_check.sh --root-ran $tree /root/second-user-check" </dev/null \
     > "$work/second-user.log" 2>&1; then
  log "the second user's run failed (whole output in $logs/second-user.log, each run's in $logs/second-user-check/):"
  tail -n 60 "$work/second-user.log"
  exit 1
fi
phase "a second user: the tests pass for nobody after root, nothing left in /tmp or /dev/shm"
log "done in $(($(date +%s) - started)) s"
