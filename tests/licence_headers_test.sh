#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every source file of the tree names its licence in its first lines (after
# a #! line), and the licence's text and the Debian copyright file are
# there and name the same licence.
set -u
src=$1
fail=0
files=$(cd "$src" && find . \( -path ./build -o -path './build-*' -o -path ./.git \
    -o -path ./fuzz/corpus -o -path ./debian/hri -o -path ./debian/.debhelper \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.h.in' -o -name '*.sh' \
    -o -name '*.py' -o -name '*.cmake' -o -name '*.1' -o -name '*.service' -o -name '*.rules' \
    -o -name CMakeLists.txt -o -name Makefile -o -name run -o -path ./debian/rules \
    -o -path './debian/tests/*' \) -print)
for f in $files; do
  head -n 3 "$src/$f" | grep -q 'SPDX-License-Identifier: GPL-2.0-or-later' \
    || { echo "$f: no SPDX-License-Identifier: GPL-2.0-or-later line at its top"; fail=1; }
done
[ -n "$files" ] || { echo "no source files found under $src"; fail=1; }
grep -q 'GNU GENERAL PUBLIC LICENSE' "$src/COPYING" && grep -q 'Version 2, June 1991' "$src/COPYING" \
  || { echo "COPYING does not hold the GPL version 2"; fail=1; }
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$src/debian/copyright" && grep -q '^License: GPL-2+' "$src/debian/copyright" \
  || { echo "debian/copyright is not machine-readable or does not name GPL-2+"; fail=1; }
exit $fail
