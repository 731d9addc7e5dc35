#!/bin/sh
# The heavy libraries only some games need are opened on first use: a run that plays no video
# and no MIDI never loads FFmpeg or FluidSynth, a headless run never loads SDL, and a game on a
# machine without them (tried with KESTRIN_WITHOUT) says once which library is missing and
# plays on; without SDL a windowed run plays headless.
# Usage: optional_libraries.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/tiny_project.inc"

LD_DEBUG=files "$kestrin" script -e 'return 0' >/dev/null 2>"$work/libs.txt" || fail "kestrin script failed"
! grep -q 'libavformat\|libfluidsynth\|libSDL2' "$work/libs.txt" || fail "an empty script loaded FFmpeg, FluidSynth or SDL"

p="$work/game"
tiny_project "$p" 4712 'create:0:splash_show_video(\"clip.mp4\", 0); show_debug_message(\"after the video\"); var s; s = sound_add(\"tune.mid\", 0, 1); sound_play(s); show_debug_message(\"after the music\"); s = sound_add(\"tune.mid\", 0, 1); game_end()'
"$kestrin" build "$p" -o "$work/game.bin" --data-only || fail "build"
cd "$work" || fail "cd"
printf 'not really a video' >clip.mp4
# A MIDI file of one note.
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\014\000\220\074\100\140\200\074\000\000\377\057\000' >tune.mid

KESTRIN_WITHOUT=ffmpeg,fluidsynth "$kestrin" run --headless --fast --frames 3 "$work/game.bin" >out.txt 2>err.txt
status=$?
[ "$status" = 0 ] || { cat out.txt err.txt; fail "status $status"; }
grep -qx "after the video" out.txt || { cat out.txt err.txt; fail "the game stopped at the video"; }
grep -qx "after the music" out.txt || { cat out.txt err.txt; fail "the game stopped at the music"; }
[ "$(grep -c "kestrin: videos need FFmpeg's libav" err.txt)" = 1 ] || { cat err.txt; fail "no single line for FFmpeg"; }
[ "$(grep -c "kestrin: MIDI needs the FluidSynth library (libfluidsynth.so.3, Debian package libfluidsynth3)" err.txt)" = 1 ] ||
    { cat err.txt; fail "no single line for FluidSynth"; }
grep -q "Video file not found" err.txt || { cat err.txt; fail "the video's own failure was not reported"; }
# A windowed run without SDL: one line, then the game plays headless.
DISPLAY="${DISPLAY:-:99}" KESTRIN_WITHOUT=sdl "$kestrin" run --fast --frames 3 "$work/game.bin" >out2.txt 2>err2.txt
status=$?
[ "$status" = 0 ] || { cat out2.txt err2.txt; fail "without SDL: status $status"; }
grep -q "the window needs the SDL2 library (libSDL2-2.0.so.0, Debian package libsdl2-2.0-0); playing headless" err2.txt ||
    { cat err2.txt; fail "without SDL: no line saying so"; }
grep -qx "after the music" out2.txt || { cat out2.txt err2.txt; fail "without SDL: the game did not play"; }
echo "optional libraries load on first use and their absence is said once"
