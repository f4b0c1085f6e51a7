#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page formats without a warning and carries the version of
# the set, whose one owner is the CMake project (given as $2).
set -u
src=$1
version=$2
fail=0
for page in "$src"/man/*.1; do
  grep -q "^\.TH .* \"hri $version\" " "$page" \
    || { echo "$page: its .TH line does not say hri $version"; fail=1; }
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$out" ]; then echo "$page: $out"; fail=1; fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS\|COMMANDS" \
    || { echo "$page: no EXIT STATUS or COMMANDS section rendered"; fail=1; }
done
exit $fail
