#!/bin/sh
# What a game writes in the browser survives a reload: a game that finds nothing writes a text
# file and an INI value and ends; the page is reloaded, and the same game finds both.
# Skipped where the browser toolchain is missing (tests/game/web.inc).
# Usage: web_storage.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
fail() { echo "FAIL: $*"; exit 1; }
. "$src/tests/game/web.inc"
. "$src/tests/game/tiny_project.inc"
web_require

code='if (file_exists(\"kept.txt\")) { f = file_text_open_read(\"kept.txt\"); s = file_text_read_string(f); file_text_close(f); ini_open(\"kept.ini\"); v = ini_read_real(\"s\", \"v\", 0); ini_close(); show_debug_message(\"found \" + s + \" \" + string(v)); } else { f = file_text_open_write(\"kept.txt\"); file_text_write_string(f, \"hello\"); file_text_close(f); ini_open(\"kept.ini\"); ini_write_real(\"s\", \"v\", 42); ini_close(); show_debug_message(\"saved\"); } game_end()'
tiny_project "$work/project" 4936 "create:0:$code"
"$kestrin" build --web "$work/project" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }

web_serve "$work/site"
web_play "index.html?fast" "$work/page.out" --reload
sed -n 's/^log: //p' "$work/page.out" | grep -v 'ScriptProcessorNode is deprecated' >"$work/got"
cat >"$work/want" <<'OUT'
saved
kestrin: game ended with status 0
found hello 42
kestrin: game ended with status 0
OUT
cmp -s "$work/want" "$work/got" || { diff "$work/want" "$work/got"; cat "$work/page.out"; fail "the second run did not find what the first wrote"; }
exit 0
