#!/bin/sh
# The demo in a browser: its web site (`kestrin build --web`), served from 127.0.0.1 and played
# by headless Chromium from the recorded session, prints what the native runner prints for the
# same session, line for line and in order, then the page's end line with status 0.
# Skipped where the browser toolchain is missing (tests/game/web.inc).
# Usage: web_demo.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
fail() { echo "FAIL: $*"; exit 1; }
. "$src/tests/game/web.inc"
web_require

session="$src/examples/demo/session/session.txt"
"$kestrin" build --web "$src/examples/demo" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }
for f in index.html kestrin.js kestrin.wasm game.kdat fonts/LiberationSans-Regular.ttf; do
    [ -s "$work/site/$f" ] || fail "the site has no $f"
done
# The demo's music, rendered for a browser that has no synthesiser.
[ "$(ls "$work/site/midi/"*.wav 2>/dev/null | wc -l)" = 1 ] || fail "the site has no rendered MIDI piece"
cp "$session" "$work/site/session.txt"

"$kestrin" run --headless --fast --frames 10000 --input "$session" "$work/site/game.kdat" \
    >"$work/native.out" 2>"$work/native.err" || { cat "$work/native.err"; fail "the native run"; }
[ -s "$work/native.out" ] || fail "the native run printed nothing"

web_serve "$work/site"
web_play "index.html?input=session.txt&fast&frames=10000" "$work/page.out"

# The game's standard output is the page's log lines, apart from the end line and what
# Chromium itself says about the sound API the runner uses.
sed -n 's/^log: //p' "$work/page.out" | grep -v '^kestrin: game ended with status' |
    grep -v 'ScriptProcessorNode is deprecated' >"$work/web.out"
cmp -s "$work/native.out" "$work/web.out" ||
    { diff "$work/native.out" "$work/web.out"; fail "the browser printed other lines than the native run"; }
grep -q '^log: kestrin: game ended with status 0$' "$work/page.out" || fail "no end line"
if grep '^error: ' "$work/page.out" | grep -v 'ScriptProcessorNode' | grep -q .; then
    grep '^error: ' "$work/page.out"
    fail "the page reported errors"
fi
exit 0
