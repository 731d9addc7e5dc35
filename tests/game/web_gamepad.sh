#!/bin/sh
# A gamepad in the browser: the page offers one standard pad (soon after it connects, button 0
# held and the left stick half right and fully up), and the game reads it through the joystick
# built-ins as it reads a pad on the desktop. Skipped where the browser toolchain is missing (tests/game/web.inc).
# Usage: web_gamepad.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
fail() { echo "FAIL: $*"; exit 1; }
. "$src/tests/game/web.inc"
. "$src/tests/game/tiny_project.inc"
web_require

code='n += 1; if (n == 30) { show_debug_message(\"exists \" + string(joystick_exists(1)) + \" button \" + string(joystick_check_button(1, 1)) + \" \" + string(joystick_check_button(1, 2)) + \" x \" + string(round(joystick_xpos(1) * 100)) + \" y \" + string(round(joystick_ypos(1) * 100))); game_end(); }'
tiny_project "$work/project" 4937 'create:0:n = 0' "step:0:$code"
"$kestrin" build --web "$work/project" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }

web_serve "$work/site"
web_play "index.html" "$work/page.out" --gamepad
grep -q '^log: exists 1 button 1 0 x 50 y -100$' "$work/page.out" ||
    { cat "$work/page.out"; fail "the game did not read the page's gamepad"; }
exit 0
