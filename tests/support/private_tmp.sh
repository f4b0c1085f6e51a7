#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs one test command in a temporary directory of its own, as every
# GoogleTest program does for itself (support/test_main.cpp): a new
# directory under $TMPDIR (or /tmp) made with mktemp, TMPDIR and TEST_TMPDIR
# pointing at it for the command and all it starts (lintian, mktemp,
# dpkg-buildpackage ...), removed with all it holds when the command ends.
# So no test leaves a file in the shared temporary directory, or meets one
# that another run, or another user's run, left there.  Exit code: the
# command's.
#
#   sh private_tmp.sh COMMAND [ARG ...]
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/hri-tests-XXXXXX") || exit 1
# Others may pass through (a test may run a program as another user from a
# directory in here), not list it or add to it.
chmod 711 "$dir"
code=0
TMPDIR=$dir TEST_TMPDIR=$dir "$@" || code=$?
# Rights back on everything below (some tests take them away), then gone.
chmod -R u+rwX "$dir" 2>/dev/null
rm -rf "$dir"
exit $code
