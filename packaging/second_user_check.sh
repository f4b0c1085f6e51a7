#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The tests pass for any user after any other user's run, and leave nothing
# behind.  Three runs, one after the other, on the committed HEAD:
#   1. root runs the README's test command (sh ./run test) in a tree it
#      shares with a group, as a team's project directory is shared (a
#      clone whose directories are set-group-ID and group-writable, group
#      nogroup, umask 002);
#   2. user nobody, of that group, runs the same command in the same tree:
#      the same build directory, over what root's build and root's tests
#      made there;
#   3. nobody builds a clone of its own and runs its tests as a package
#      builder (sbuild) would: env -i, no HOME, LANG=C, a plain cmake, and
#      no network but the loopback (a network namespace of its own).
# All three share one /tmp and one /dev/shm, fresh ones of their own (a
# mount namespace), which must be empty after each.  Only the tests on
# emulated PCs (label hw) are left out.  Needs root.
#
#   sh packaging/second_user_check.sh [--root-ran TREE] [LOG_DIR]
# LOG_DIR (default build/second-user-check) keeps each run's output; JOBS
# sets the parallel build jobs and tests (default all cores).  With
# --root-ran, run 1 has been done already, outside this script: TREE is a
# tree shared with group nogroup (packaging/share_tree.sh) in which root
# has just run the tests (packaging/fresh_check.sh's own test run, which
# checks that it left /tmp empty); runs 2 and 3 follow, nobody's in TREE.
set -eu
root_ran=""
if [ "${1:-}" = --root-ran ]; then
  root_ran=$(cd "${2:?--root-ran needs a tree}" && pwd)
  shift 2
fi
cd "$(dirname "$0")/.."
src=$(pwd)
logs=${1:-build/second-user-check}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
log() { echo "second-user-check: $*"; }
[ "$(id -u)" = 0 ] || { log "needs root (it runs the tests as root and as nobody)"; exit 1; }
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
case $logs/ in
  /tmp/*) log "LOG_DIR must be outside /tmp, which the runs get a fresh one of"; exit 1 ;;
esac

# Into a mount namespace of our own with an empty /tmp and /dev/shm.
if [ "${HRI_SECOND_USER_NS:-}" != 1 ]; then
  exec env HRI_SECOND_USER_NS=1 unshare --mount --propagation private \
    sh "$0" ${root_ran:+--root-ran "$root_ran"} "$@"
fi
shared_dirs="/tmp /dev/shm"
for d in $shared_dirs; do
  [ -d "$d" ] && mount -t tmpfs -o mode=1777 hri-tmp "$d"
done

left_in_tmp() {
  for d in $shared_dirs; do
    if [ -d "$d" ] && [ -n "$(ls -A "$d")" ]; then
      log "$1 left this in $d:"
      ls -lA "$d"
      exit 1
    fi
  done
}

# A run's output kept; on failure its failed tests and its end shown.
run_as() {
  name=$1
  shift
  if ! "$@" </dev/null > "$logs/$name.log" 2>&1; then
    log "$name's run failed (whole output in $logs/$name.log):"
    sed -n '/The following tests FAILED/,$p' "$logs/$name.log"
    tail -n 40 "$logs/$name.log"
    exit 1
  fi
  grep -q "100% tests passed" "$logs/$name.log" ||
    { log "$name's run did not pass every test:"; tail -n 20 "$logs/$name.log"; exit 1; }
  grep "tests passed" "$logs/$name.log"
  left_in_tmp "$name's run"
}

nobody=65534
group=$(getent group "$nobody" | cut -d: -f1)
[ -n "$group" ] || { log "no group $nobody on this system"; exit 1; }
work=$(mktemp -d /var/tmp/hri-second-user.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
user_path=/usr/local/bin:/usr/bin:/bin
as_nobody() {
  setpriv --reuid=$nobody --regid=$nobody --clear-groups "$@"
}

# --- 1 and 2: one tree, two users ------------------------------------------
mkdir "$work/home"
chown $nobody:$nobody "$work/home"
export JOBS="$jobs"
if [ -n "$root_ran" ]; then
  shared=$root_ran
  [ "$(stat -c %u:%G "$shared/build")" = "0:$group" ] ||
    { log "--root-ran $shared: no build of root's there, shared with group $group"; exit 1; }
  log "root has run the tests in $shared, shared with group $group"
else
  shared=$work/shared
  git clone -q "$src" "$shared"
  log "one tree, $(git -C "$shared" log -1 --format='%h %s'), shared with group $group"
  sh "$src/packaging/share_tree.sh" "$shared" "$group"
  log "root runs sh ./run test there"
  run_as root env -i PATH=/usr/local/sbin:/usr/sbin:/sbin:$user_path HOME=/root LANG=C.UTF-8 \
    JOBS="$jobs" sh -c "umask 002 && cd '$shared' && sh ./run test"
fi
log "nobody runs sh ./run test in the same tree"
run_as nobody-shared as_nobody env -i PATH=$user_path HOME="$work/home" LANG=C.UTF-8 \
  JOBS="$jobs" sh -c "umask 002 && cd '$shared' && sh ./run test"

# --- 3: as a package builder -----------------------------------------------
own=$work/own
git clone -q "$src" "$own"
chown -R $nobody:$nobody "$own"
log "nobody builds a clone of its own as a package builder and runs the tests"
# No network but the loopback, where a network namespace can be made.
offline() { "$@"; }
if unshare --net true 2>/dev/null; then
  offline() { unshare --net sh -c 'ip link set lo up && exec "$@"' offline "$@"; }
else
  log "no network namespace can be made here: the builder's run keeps the network"
fi
run_as nobody-builder offline setpriv --reuid=$nobody --regid=$nobody --clear-groups \
  env -i PATH=/usr/bin:/bin LANG=C sh -c "cd '$own' &&
  cmake -S . -B build -DHRI_WERROR=ON -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=OFF &&
  cmake --build build -j $jobs && cd build && ctest -LE hw -j $jobs --output-on-failure"
log "every run passed, and each left /tmp and /dev/shm empty"
