#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page formats without a warning.
set -u
src=$1
fail=0
for page in "$src"/man/*.1; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$out" ]; then echo "$page: $out"; fail=1; fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "EXIT STATUS\|COMMANDS" \
    || { echo "$page: no EXIT STATUS or COMMANDS section rendered"; fail=1; }
done
exit $fail
