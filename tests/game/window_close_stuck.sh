#!/bin/sh
# The close button ends a game stuck in `while (true) {}` within a second, as a signal does:
# the game-end events run, the output and the recording are complete, the status is 0.
# Skipped (77) where no virtual display server or xdotool is installed.
# Usage: window_close_stuck.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
for tool in xvfb-run xdotool python3; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Within a second on a quiet machine; the bound leaves room for a loaded one, and a sanitizer
# build is given more. The display server's and GPU driver's own allocations are not ours to
# check for leaks.
limit=5000
[ -n "${ASAN_OPTIONS:-}" ] && limit=10000
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
. "$(dirname "$0")/tiny_project.inc"

tiny_project "$work/stuck" 4730 'step:0:show_debug_message(\"looping\"); while (true) {}' \
    'other:3:show_debug_message(\"game end\")'
cat >"$work/drive.sh" <<'SCRIPT'
kestrin="$1"; work="$2"; close="$3"
"$kestrin" run --fast --record "$work/rec.txt" "$work/stuck" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
trap 'kill -9 $pid 2>/dev/null' EXIT
window=""
for i in $(seq 100); do
    window=$(xdotool search --pid $pid 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no game window"; exit 1; }
# Let the game get inside its loop (its output is buffered until it ends).
sleep 0.5
start=$(date +%s%N)
python3 "$close" "$window"
wait $pid
status=$?
echo "$status $(( ($(date +%s%N) - start) / 1000000 ))" >"$work/result.txt"
SCRIPT
timeout 60 xvfb-run -a -s "-screen 0 800x600x24" env -u WAYLAND_DISPLAY \
    sh "$work/drive.sh" "$kestrin" "$work" "$(dirname "$0")/x_close.py" || { cat "$work/err.txt"; fail "driving the window"; }
read -r status elapsed <"$work/result.txt"
[ "$status" = 0 ] || { cat "$work/err.txt"; fail "status $status after the close button, expected 0"; }
[ "$elapsed" -lt "$limit" ] || fail "the game took $elapsed ms to end after the close button"
grep -q looping "$work/out.txt" || fail "the game never reached its loop"
grep -q "game end" "$work/out.txt" || { cat "$work/out.txt"; fail "the game-end events did not run"; }
[ -s "$work/rec.txt" ] || fail "the recording was not written"
echo "ok: ended $elapsed ms after the close button"
