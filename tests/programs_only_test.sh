#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# `make build`, which the demo and `sh ./run demo` build with, builds the
# programs and nothing else: no test, no benchmark, no fuzz replay.  The
# build directory is configured exactly as `make build` configures it (its
# cmake line, read from `make -n`), and CMake's file API names every
# program that configuration would build; they must be the programs that
# packaging/manifest installs in usr/bin.
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build
configure=$(make -s -n -C "$src" build BUILD="$build" | grep '^cmake --fresh ')
[ -n "$configure" ] || { echo "make build has no cmake --fresh line:"; make -s -n -C "$src" build; exit 1; }
mkdir -p "$build/.cmake/api/v1/query"
: > "$build/.cmake/api/v1/query/codemodel-v2"
(cd "$src" && sh -c "$configure") > "$work/configure.log" 2>&1 ||
  { echo "make build's configure failed:"; cat "$work/configure.log"; exit 1; }
for f in "$build"/.cmake/api/v1/reply/target-*.json; do
  grep -q '"type" : "EXECUTABLE"' "$f" &&
    sed -n 's/^\t"name" : "\(.*\)",$/\1/p' "$f"
done | sort > "$work/built"
sed -n 's|^tree usr/bin/||p' "$src/packaging/manifest" | sort > "$work/programs"
[ -s "$work/programs" ] || { echo "packaging/manifest names no program"; exit 1; }
if ! cmp -s "$work/built" "$work/programs"; then
  echo "make build's programs (<) differ from the installed ones (>):"
  diff "$work/built" "$work/programs"
  exit 1
fi
