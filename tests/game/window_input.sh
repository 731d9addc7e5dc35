#!/bin/sh
# A real window on a virtual X display driven by real X events (xdotool): a key pressed and
# released, the mouse moved and clicked inside a view, a message box answered with Enter and
# with a click on its button, an input box typed into, the error window copied and ignored
# and, in a second run, aborted, the special keys F4, F5, F6, F9 and Escape, and SIGTERM
# while a message box waits, window_handle() against the window's X id and the application
# title against its icon name. The game prints what it saw; the test compares. The game says
# where it is through its window caption, which the test waits for. Skipped (77) where
# xvfb-run, xdotool or xprop is missing.
# Usage: window_input.sh KESTRIN SOURCE_DIR
set -u
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool not installed: skipped"; exit 77; }
command -v xprop >/dev/null 2>&1 || { echo "xprop not installed: skipped"; exit 77; }
if [ -z "${KESTRIN_XTEST_INNER:-}" ]; then
    exec timeout 300 xvfb-run -a -s "-screen 0 800x600x24" env -u WAYLAND_DISPLAY KESTRIN_XTEST_INNER=1 \
        sh "$0" "$@"
fi
# The game plays in a folder of its own: both paths absolute.
kestrin="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
src="$(cd "$2" && pwd)"
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- stdout"; cat "$work/out" 2>/dev/null
    echo "--- stderr"; cat "$work/err" 2>/dev/null
    exit 1
}
export XDG_CONFIG_HOME="$work/config"
# The display server's and GPU driver's own allocations are not ours to check for leaks.
# A sanitizer build draws its dialogs and ends several times slower: its dialogs get longer to
# settle, and a SIGTERM's one second becomes four.
settle=0.6
end_limit=1000
[ -n "${ASAN_OPTIONS:-}" ] && settle=2 && end_limit=4000
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

"$kestrin" build "$src/tests/projects/window_input" -o "$work/game" || fail "build"
mkdir -p "$work/play"
cd "$work/play" || fail "cd"

# Waits until the game's caption reads $1 and answers its window. A search reads every
# window's name, and a window closing meanwhile (a dialog, a game ending) ends xdotool with
# BadWindow: such a search is simply made again.
caption() {
    tries=0
    while [ $tries -lt 200 ]; do
        found="$(xdotool search --name "^$1" 2>/dev/null | head -n 1)"
        [ -n "$found" ] && { echo "$found"; return; }
        tries=$((tries + 1))
        sleep 0.1
    done
}
# The game runs without a timeout of its own, so a signal reaches it and not a wrapper; the
# whole test runs under one, and the exit trap kills a game a failed check leaves.
start() {
    "$kestrin" run "$@" "$work/game" >"$work/out" 2>"$work/err" &
    pid=$!
    wid="$(caption 'kx ready')"
    [ -n "$wid" ] || fail "no game window"
    timeout 5 xdotool windowfocus --sync "$wid" || xdotool windowfocus "$wid"
    sleep 0.5
}
# A key, then time for a step or two to see it.
key() {
    xdotool key --delay 80 "$@"
    sleep 0.4
}
# A dialog opened by key $1: waits for it, then a moment for its first frames.
dialog() {
    key "$1"
    [ -n "$(caption 'kx dialog')" ] || fail "no dialog after $1"
    sleep "$settle"
}
ready() {
    [ -n "$(caption 'kx ready')" ] || fail "the game did not come back after $1"
    sleep 0.3
}
finish() {
    wait "$pid"
    status=$?
    pid=""
}

# ---- One run through everything a player does, ended with Escape.
start --record "$work/rec"
xdotool keydown a
sleep 0.3
xdotool keyup a
sleep 0.4
# The view shows the room from (100, 50) at twice its size: window (100, 50) is room (150, 75).
xdotool mousemove --window "$wid" 100 50
sleep 0.4
key m
xdotool click 1
sleep 0.4
# window_handle() is the X window the player sees; the application title is its icon name.
key w
xprop -id "$wid" _NET_WM_ICON_NAME | grep -qF '"kx app é"' ||
    { xprop -id "$wid" _NET_WM_ICON_NAME; fail "the application title is not the window's icon name"; }
dialog q
key Return
ready "the question"
# The message box sits at (20, 20), 280 x 100: its right button ends 24 pixels from its edge.
dialog b
xdotool mousemove --window "$wid" 250 92
sleep 0.4
xdotool click 1
ready "the click on a button"
dialog t
# Typed fast: on a slow build the last letters and the Enter reach the box in one frame, and
# both count.
xdotool type --delay 5 "Zed"
key Return
ready "the input box"
dialog e
key alt+c
key alt+i
ready "the error window"
key c
# Keys of one step reach the game after its function keys: one key a step here.
key k
key F5
key l
key F6
key v
key F4
key f
key F4
key f
key F9
key Escape
finish
[ "$status" = 0 ] || fail "exit status $status after Escape"
cat >"$work/expected" <<OUT
start
press A
release A
mouse 150 75
click 150 75
handle $wid
question 1
button 3
typed Zed
after error 1
clipboard 1 1
value 7
full screen 1
full screen 0
game end
OUT
cmp -s "$work/out" "$work/expected" || { diff "$work/expected" "$work/out"; fail "what the game saw"; }
[ -s _save4737.sav ] || fail "F5 saved nothing"
[ -s screenshot100.png ] || fail "F9 saved no screenshot"
grep -q 'answer "Zed"' "$work/rec" || fail "the typed answer is not recorded"

grep -q 'answer "ignore"' "$work/rec" || fail "the error window's Ignore is not recorded"

# ---- Abort in the error window ends the game at once, without its end events; the answer
# is recorded, and a headless replay ends the same way.
start --record "$work/rec3"
dialog e
key Return
finish
[ "$status" = 3 ] || fail "exit status $status after Abort, expected 3"
grep -q "game end" "$work/out" && fail "the end events ran after Abort"
grep -q "^start$" "$work/out" || fail "the output before Abort is lost"
grep -q 'answer "abort"' "$work/rec3" || fail "the error window's Abort is not recorded"
cp "$work/out" "$work/aborted"
"$kestrin" run --headless --fast --input "$work/rec3" "$work/game" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 3 ] || fail "exit status $status replaying the Abort, expected 3"
cmp -s "$work/out" "$work/aborted" || { diff "$work/aborted" "$work/out"; fail "the replay of the Abort differs"; }

# ---- SIGTERM while a message box waits: the game ends within a second, complete.
start --record "$work/rec2"
dialog q
begin=$(date +%s%N)
kill -TERM "$pid"
finish
elapsed=$(( ($(date +%s%N) - begin) / 1000000 ))
[ "$status" = 143 ] || fail "exit status $status after SIGTERM, expected 143"
[ "$elapsed" -lt "$end_limit" ] || fail "the game took $elapsed ms to end after SIGTERM"
printf 'start\nquestion 0\ngame end\n' >"$work/expected"
cmp -s "$work/out" "$work/expected" || { diff "$work/expected" "$work/out"; fail "output after SIGTERM"; }
grep -q 'answer "0"' "$work/rec2" || { cat "$work/rec2"; fail "the recording after SIGTERM is incomplete"; }
echo ok
