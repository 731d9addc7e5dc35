#!/bin/sh
# Dialogs are drawn in the faces a game names: a message in DejaVu Serif at 20 points puts more
# ink on the screen in bold than in regular, and more at 20 points than at 10 (the same text,
# caption and button). Measured on a real X screen dump. Skipped (77) where Xvfb, xwd or
# xdotool is missing.
# Usage: dialog_faces.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
for tool in Xvfb xwd xdotool python3; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
fc-list 2>/dev/null | grep -q "DejaVu Serif" || { echo "DejaVu Serif not installed: skipped"; exit 77; }
work="$(mktemp -d)"
server=""
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The display server's and GPU driver's own allocations are not ours to check for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
. "$(dirname "$0")/tiny_project.inc"

Xvfb -displayfd 3 -screen 0 800x600x24 3>"$work/display" >/dev/null 2>&1 &
server=$!
for i in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# ink SIZE STYLE: the ink of the message box showing the same text in that size and style.
ink() {
    p="$work/p$1_$2"
    tiny_project "$p" 4760 "create:0:message_text_font(\\\"DejaVu Serif\\\", $1, c_black, $2); show_message(\\\"Quick brown fox\\\"); game_end()"
    sed -i 's/"width": 64, "height": 64/"width": 640, "height": 480/' "$p/rooms/room_a.json"
    timeout 60 env -u WAYLAND_DISPLAY "$kestrin" run "$p" >"$work/out" 2>&1 &
    game=$!
    window=""
    for i in $(seq 100); do
        window=$(xdotool search --pid "$(pgrep -P $game | head -1)" 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no game window"
    # The box is drawn when its ink stays the same in two dumps in a row.
    last=0
    now=0
    for i in $(seq 30); do
        sleep 0.4
        # A dump taken while the window changes can fail; the next one is taken.
        xwd -root -silent >"$work/dump.xwd" 2>/dev/null || continue
        now=$(python3 "$(dirname "$0")/xwd_ink.py" "$work/dump.xwd" | cut -d' ' -f1)
        [ "$now" -gt 0 ] && [ "$now" = "$last" ] && break
        last=$now
    done
    xdotool key Return
    wait $game || { cat "$work/out"; fail "the game failed"; }
    echo "$now"
}

bold="" regular="" small=""
bold=$(ink 20 1) && regular=$(ink 20 0) && small=$(ink 10 0) || { echo "$bold$regular$small"; exit 1; }
echo "ink: bold 20 pt $bold, regular 20 pt $regular, regular 10 pt $small"
[ "$regular" -gt 0 ] || fail "no text in the message box"
[ $((bold * 100)) -gt $((regular * 115)) ] || fail "bold is not bolder ($bold against $regular)"
[ $((regular * 100)) -gt $((small * 150)) ] || fail "20 points is not larger than 10 ($regular against $small)"
echo ok
