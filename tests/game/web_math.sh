#!/bin/sh
# The same bits natively and in the browser. The math routines at awkward arguments
# (tests/support/real_math_cases.h): the table the WebAssembly build prints under Node equals
# the native one line for line. A seeded game (tests/projects/math_replay) that prints the
# script math built-ins at awkward arguments and, every 60 steps, the exact place and motion of
# instances moving by speed and direction, friction and gravity, added motion, towards a point
# and along a smooth path: headless Chromium prints what the native runner prints.
# Skipped where the browser toolchain is missing (tests/game/web.inc).
# Usage: web_math.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
fail() { echo "FAIL: $*"; exit 1; }
. "$src/tests/game/web.inc"
web_require

native_table="$(dirname "$kestrin")/tests/real_math_table"
[ -x "$native_table" ] || fail "no $native_table"
[ -f "$runner/real_math_table.js" ] || web_skip "no real_math_table.js in $runner (make web)"
"$native_table" >"$work/native_table.txt" || fail "the native table"
node --no-experimental-fetch "$runner/real_math_table.js" >"$work/web_table.txt" 2>&1 ||
    { cat "$work/web_table.txt"; fail "the table under Node"; }
[ "$(wc -l <"$work/native_table.txt")" -gt 100 ] || fail "the native table is short"
cmp -s "$work/native_table.txt" "$work/web_table.txt" ||
    { diff "$work/native_table.txt" "$work/web_table.txt"; fail "the browser build computes other bits"; }

"$kestrin" build --web "$src/tests/projects/math_replay" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }
"$kestrin" run --headless --fast --seed 36 --frames 1000 "$work/site/game.kdat" \
    >"$work/native.out" 2>"$work/native.err" || { cat "$work/native.err"; fail "the native run"; }
grep -q '^sin(1e22) = ' "$work/native.out" || { cat "$work/native.out" "$work/native.err"; fail "no table"; }
[ "$(grep -c '^1000' "$work/native.out")" = 96 ] || { cat "$work/native.err"; fail "not 4 x 24 instance lines"; }

web_serve "$work/site"
web_play "index.html?fast&seed=36&frames=1000" "$work/page.out"
sed -n 's/^log: //p' "$work/page.out" | grep -v '^kestrin: game ended with status' |
    grep -v 'ScriptProcessorNode is deprecated' >"$work/web.out"
cmp -s "$work/native.out" "$work/web.out" ||
    { diff "$work/native.out" "$work/web.out" | head -40; fail "the browser printed other values than the native run"; }
if grep '^error: ' "$work/page.out" | grep -v 'ScriptProcessorNode' | grep -q .; then
    grep '^error: ' "$work/page.out"
    fail "the page reported errors"
fi
exit 0
