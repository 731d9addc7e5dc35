#!/bin/sh
# A game that uses up its memory (under an address-space limit) gets "Out of memory" and goes
# on: its frames are still drawn and captured, headless, with the mix written to a file, and
# in a window; video memory that runs out makes surface_create fail, not the driver crash.
# Skipped (77) where the runner cannot start under the limit (a sanitizer build).
# Usage: out_of_memory.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/tiny_project.inc"
limit=1000000
# The driver's shader cache is shared by every program of the user; what it holds changes what
# the software rasteriser maps under the limit, so each run starts from its own empty cache.
export MESA_SHADER_CACHE_DIR="$work/shader-cache"
(ulimit -v $limit && "$kestrin" --version >/dev/null 2>&1) || { echo "cannot run under ulimit -v: skipped"; exit 77; }

draw='draw:0:draw_set_color(c_white); draw_rectangle(0, 0, 20, 20, false)'
tiny_project "$work/grids" 4720 'create:0:while (true) { mp_grid_create(0, 0, 1000, 1000, 1, 1); }' \
    'step:0:show_debug_message(\"step\")' "$draw"
tiny_project "$work/surfaces" 4721 \
    'create:0:var n; n = 0; while (surface_create(2048, 2048) >= 0) { n += 1; } show_debug_message(\"surfaces failed after \" + string(n))' \
    "$draw"

# play NAME PROJECT [window]: three steps under the limit, a screenshot of step 2.
play() {
    name="$1"
    shift
    if [ "${2:-}" = window ]; then
        # The player chooses Ignore in the error window, so the text goes to stderr.
        printf 'ignore\nignore\nignore\nignore\n' >"$work/$name.answers"
        timeout 120 xvfb-run -a -s "-screen 0 800x600x24" env -u WAYLAND_DISPLAY sh -c \
            "ulimit -v $limit; exec \"\$0\" run --fast --frames 3 --answers $work/$name.answers --screenshot 2:$work/$name.png --audio-out $work/$name.wav \"\$1\"" \
            "$kestrin" "$1" >"$work/$name.out" 2>&1
    else
        (ulimit -v $limit; exec timeout 120 "$kestrin" run --headless --fast --frames 3 \
            --screenshot 2:"$work/$name.png" --audio-out "$work/$name.wav" "$1") >"$work/$name.out" 2>&1
    fi
    status=$?
    [ "$status" = 0 ] || { cat "$work/$name.out"; fail "$name: exit status $status"; }
    [ -s "$work/$name.png" ] || { cat "$work/$name.out"; fail "$name: no screenshot"; }
    [ -s "$work/$name.wav" ] || fail "$name: no mix written"
}

play grids "$work/grids"
grep -q "Out of memory" "$work/grids.out" || { cat "$work/grids.out"; fail "no out-of-memory message"; }
[ "$(grep -c '^step$' "$work/grids.out")" = 3 ] || { cat "$work/grids.out"; fail "the game did not go on"; }
play surfaces "$work/surfaces"
grep -q "surfaces failed after" "$work/surfaces.out" || { cat "$work/surfaces.out"; fail "surface_create never failed"; }
if command -v xvfb-run >/dev/null 2>&1; then
    play grids_window "$work/grids" window
    grep -q "Out of memory" "$work/grids_window.out" || { cat "$work/grids_window.out"; fail "window: no out-of-memory message"; }
fi
echo ok
