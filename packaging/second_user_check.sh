#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The tests pass for any user after any other user's run, and leave nothing
# behind: root runs the suite in BUILD_DIR, then user nobody builds a clone
# of the committed HEAD and runs the suite there, as a package builder
# (sbuild) would: env -i, no HOME, LANG=C.  Both runs share one /tmp, a
# fresh one of their own (a mount namespace), which must be empty after each.
# Needs root; the package tests (label package) are left out.
#
#   sh packaging/second_user_check.sh BUILD_DIR
# JOBS sets the parallel build jobs and tests (default all cores).
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=$(cd "${1:?usage: second_user_check.sh BUILD_DIR}" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
log() { echo "second-user-check: $*"; }
[ "$(id -u)" = 0 ] || { log "needs root (it runs the tests as root and as nobody)"; exit 1; }

# Into a mount namespace of our own with an empty /tmp.
if [ "${HRI_SECOND_USER_NS:-}" != 1 ]; then
  exec env HRI_SECOND_USER_NS=1 unshare --mount --propagation private sh "$0" "$@"
fi
mount -t tmpfs -o mode=1777 hri-tmp /tmp

left_in_tmp() {
  if [ -n "$(ls -A /tmp)" ]; then
    log "$1 left this in /tmp:"
    ls -lA /tmp
    exit 1
  fi
}

log "root runs the tests in $build"
(cd "$build" && env -u TMPDIR ctest -LE 'package|hw' -j "$jobs" --output-on-failure) > "$build/second-user-root.log" 2>&1 ||
  { log "root's run failed:"; tail -n 60 "$build/second-user-root.log"; exit 1; }
left_in_tmp "root's run"

work=$(mktemp -d /var/tmp/hri-second-user.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/hri"
log "nobody builds $(git -C "$work/hri" log -1 --format='%h %s') and runs the tests"
chown -R 65534:65534 "$work"
chmod 755 "$work"
if ! setpriv --reuid=65534 --regid=65534 --clear-groups \
     env -i PATH=/usr/bin:/bin LANG=C sh -c "cd '$work/hri' &&
       cmake -S . -B build -DHRI_WERROR=ON -DHRI_BUILD_TESTS=ON -DHRI_BUILD_BENCH=OFF &&
       cmake --build build -j $jobs && cd build && ctest -LE 'package|hw' -j $jobs --output-on-failure" \
     </dev/null > "$build/second-user-nobody.log" 2>&1; then
  log "nobody's run failed (whole output in $build/second-user-nobody.log):"
  sed -n '/The following tests FAILED/,$p' "$build/second-user-nobody.log"
  tail -n 40 "$build/second-user-nobody.log"
  exit 1
fi
left_in_tmp "nobody's run"
grep "tests passed" "$build/second-user-nobody.log"
log "both users' runs passed, nothing left in /tmp"
