#!/bin/sh
# The demo in a browser: its web site (`kestrin build --web`), served from 127.0.0.1 and played
# by headless Chromium from the recorded session, prints what the native runner prints for the
# same session, line for line and in order, then the page's end line with status 0.
# Skipped (77) where the web runner (`make web`), chromium, node or npm are missing, unless
# KESTRIN_WEB_REQUIRED=1 (CI), where that is a failure.
# Usage: web_demo.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
skip() {
    [ "${KESTRIN_WEB_REQUIRED:-0}" = 1 ] && fail "$*"
    echo "SKIP: $*"; exit 77
}
for tool in chromium node npm python3; do
    command -v "$tool" >/dev/null || skip "no $tool (./scripts/install-deps.sh --web)"
done
runner="${KESTRIN_WEB_RUNNER:-$(dirname "$kestrin")/../web}"
[ -f "$runner/kestrin.wasm" ] || skip "no web runner in $runner (make web)"
export KESTRIN_WEB_RUNNER="$runner"

# playwright-core drives Chromium; it is kept in the web cache, outside the clone.
modules="${KESTRIN_WEB_CACHE:-$HOME/.cache/kestrin-web}/node"
if [ ! -d "$modules/node_modules/playwright-core" ]; then
    mkdir -p "$modules"
    npm install --silent --no-audit --no-fund --prefix "$modules" playwright-core@1 >"$work/npm.out" 2>&1 ||
        { cat "$work/npm.out"; skip "playwright-core could not be installed from npm"; }
fi

session="$src/examples/demo/session/session.txt"
"$kestrin" build --web "$src/examples/demo" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }
for f in index.html kestrin.js kestrin.wasm game.kdat fonts/LiberationSans-Regular.ttf; do
    [ -s "$work/site/$f" ] || fail "the site has no $f"
done
cp "$session" "$work/site/session.txt"

"$kestrin" run --headless --fast --frames 10000 --input "$session" "$work/site/game.kdat" \
    >"$work/native.out" 2>"$work/native.err" || { cat "$work/native.err"; fail "the native run"; }
[ -s "$work/native.out" ] || fail "the native run printed nothing"

# A free port, chosen by the server itself.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.out" 2>&1 &
server=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$work/server.out" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || fail "the web server did not start"

NODE_PATH="$modules/node_modules" timeout 300 node "$src/tests/game/web_page.js" \
    "http://127.0.0.1:$port/index.html?input=session.txt&fast&frames=10000" 240 >"$work/page.out" 2>&1
status=$?
[ "$status" = 0 ] || { cat "$work/page.out"; fail "the page's game ended with status $status"; }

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
