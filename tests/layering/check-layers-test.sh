#!/bin/sh
# The layering check on a small tree of its own: a clean tree passes, an upward include fails naming
# file and line, an "allow" line admits exactly its pair, and a folder outside the table is reported.
set -eu
CHECK=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Core/low" "$work/Core/high"
cat > "$work/layers.txt" <<'TABLE'
Core/low
Core/high
TABLE
printf '#pragma once\n#include "Core/low/a.h"\n' > "$work/Core/high/b.h"
printf '#pragma once\n' > "$work/Core/low/a.h"
fail() { echo "FAIL: $*"; exit 1; }

/usr/bin/python3 "$CHECK" --root "$work" --table "$work/layers.txt" > "$work/out" || fail "clean tree refused: $(cat "$work/out")"

printf '#pragma once\n#include "Core/high/b.h"\n' > "$work/Core/low/a.h"
if /usr/bin/python3 "$CHECK" --root "$work" --table "$work/layers.txt" > "$work/out"; then fail "upward include passed"; fi
grep -qx 'Core/low/a.h:2: includes "Core/high/b.h" of layer Core/high, above its own layer Core/low' "$work/out" \
    || fail "unexpected report: $(cat "$work/out")"

printf 'allow Core/low/a.h Core/high/b.h\n' >> "$work/layers.txt"
/usr/bin/python3 "$CHECK" --root "$work" --table "$work/layers.txt" > "$work/out" || fail "allowed pair refused: $(cat "$work/out")"

mkdir -p "$work/Engine/Stray"
printf '#pragma once\n' > "$work/Engine/Stray/c.h"
if /usr/bin/python3 "$CHECK" --root "$work" --table "$work/layers.txt" > "$work/out"; then fail "stray folder passed"; fi
grep -qx 'Engine/Stray/c.h:1: the folder is not in the layer table' "$work/out" || fail "unexpected report: $(cat "$work/out")"
echo "layering check: 4 cases passed"
