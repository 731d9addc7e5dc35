#!/bin/sh
# The demo's play room halfway through the recorded session, drawn in headless Chromium
# (WebGL 2 on SwiftShader) and natively (the offscreen device on Mesa's software renderer):
# the two screenshots match within a small tolerance. Skipped where the browser toolchain or the
# offscreen drawing device is missing.
# Usage: web_screens.sh KESTRIN SOURCE_DIR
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
cp "$session" "$work/site/session.txt"
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" "$kestrin" run --headless --fast --frames 1501 --input "$session" \
    --screenshot 1500:"$work/native.png" "$work/site/game.kdat" >"$work/native.out" 2>"$work/native.err" ||
    { cat "$work/native.err"; fail "the native run"; }
if grep -q "No offscreen drawing device" "$work/native.err"; then
    web_skip "no offscreen drawing device here"
fi
[ -f "$work/native.png" ] || { cat "$work/native.err"; fail "no native screenshot"; }

web_serve "$work/site"
web_play "index.html?input=session.txt&fast&frames=1501&screenshot=1500" "$work/page.out" \
    --file /game/screenshot-1500.png "$work/web.png"
[ -s "$work/web.png" ] || { cat "$work/page.out"; fail "no screenshot from the page"; }
# The same tolerance as the demo's goldens (demo_screens.sh): a channel may be off by 24, at most
# 0.2 % of the 640 x 480 pixels by more.
if ! python3 "$src/tests/game/compare_png.py" "$work/web.png" "$work/native.png" 24 614; then
    kept="${TMPDIR:-/tmp}/web_screens"
    mkdir -p "$kept" && cp "$work/web.png" "$work/native.png" "$kept/"
    fail "the browser's play room differs from the native one (both kept in $kept)"
fi
exit 0
