#!/bin/sh
# One SIGTERM ends a game stuck in `while (true) {}` within a second, with its output and its
# recording complete; a project run and `kestrin script` read secure mode as a built game does;
# damaged secure-mode preferences keep secure mode on and say so; a temporary file left by a
# killed run is removed at the next start of the same game.
# Usage: secure_and_signals.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/tiny_project.inc"
export XDG_CONFIG_HOME="$work/config"

# A game whose first step never ends.
p="$work/stuck"
tiny_project "$p" 4711 'create:0:show_debug_message(\"created\")' \
    'step:0:show_debug_message(\"looping\"); while (true) {}' \
    'other:3:show_debug_message(\"game end\"); while (true) {}'
"$kestrin" build "$p" -o "$work/stuck.game" --data-only || fail "build of the stuck game"

"$kestrin" run --headless --fast --record "$work/rec.txt" "$work/stuck.game" >"$work/out.txt" 2>"$work/err.txt" &
pid=$!
# A failing check must not leave the stuck game running.
trap 'kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
# Let the game get inside its loop (its output is buffered until it ends).
sleep 1
start=$(date +%s%N)
kill -TERM $pid
wait $pid
status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed" -lt 1000 ] || fail "the game took $elapsed ms to end after SIGTERM"
[ "$status" = 143 ] || fail "status $status after SIGTERM, expected 143"
grep -q looping "$work/out.txt" || { cat "$work/out.txt"; fail "the game never reached its loop"; }
grep -q "game end" "$work/out.txt" || { cat "$work/out.txt"; fail "the game-end events did not run"; }
[ -s "$work/rec.txt" ] || fail "the recording was not written"

# Secure mode from the registry store, as a built game reads it.
"$kestrin" script -e 'registry_write_real_ext("\Software\Kestrin\Version 8.1\Preferences", "Warning", 1); return 0' \
    >/dev/null || fail "writing the preference"
[ "$("$kestrin" script -e 'return secure_mode')" = "1" ] || fail "kestrin script does not read secure mode"
mkdir -p "$work/g/play" && cd "$work/g/play" || fail "cd"
tiny_project "$p" 4711 'create:0:show_debug_message(\"secure \" + string(secure_mode)); var f; f = file_text_open_write(\"../escaped.txt\"); show_debug_message(\"file \" + string(f)); game_end()'
"$kestrin" run --headless --fast --frames 2 "$p" >"$work/out2.txt" 2>"$work/err2.txt"
grep -qx "secure 1" "$work/out2.txt" || { cat "$work/out2.txt" "$work/err2.txt"; fail "a project run ignores secure mode"; }
grep -qx "file -1" "$work/out2.txt" || fail "a project run in secure mode wrote outside its folder"
[ ! -e "$work/g/escaped.txt" ] || fail "the file outside was written"

# Damaged preferences fail closed, with one line saying why.
values="$(find "$XDG_CONFIG_HOME" -path '*preferences/values')"
[ -f "$values" ] || fail "no preferences values file"
printf 'Warning\tdword\t0\nWarn' >"$values"
[ "$("$kestrin" script -e 'return secure_mode' 2>"$work/err3.txt")" = "1" ] || fail "damaged preferences turned secure mode off"
grep -q "cannot be read whole; secure mode stays on" "$work/err3.txt" || { cat "$work/err3.txt"; fail "no message for damaged preferences"; }
printf 'Warning\tdword\t0\n' >"$values"
[ "$("$kestrin" script -e 'return secure_mode' 2>"$work/err4.txt")" = "0" ] || fail "secure mode stays on with sound preferences that say off"
[ ! -s "$work/err4.txt" ] || fail "a message for sound preferences"

# A temporary file of a killed run (its process gone) goes at the next start; one of a live
# process stays.
sleep 30 &
live=$!
dead=999999
touch ".save.sav.ks-tmp.$dead.abcdefgh" ".save.sav.ks-tmp.$live.abcdefgh"
"$kestrin" run --headless --fast --frames 1 "$p" >/dev/null 2>&1
kill $live
[ ! -e ".save.sav.ks-tmp.$dead.abcdefgh" ] || fail "the dead run's temporary file is still there"
[ -e ".save.sav.ks-tmp.$live.abcdefgh" ] || fail "a live process's temporary file was removed"
echo "signals, secure mode and temporary files behave"
