#!/bin/sh
# `kestrin run PROJECT_DIR` plays a project exactly as building it and running the game does;
# `kestrin info` reads projects; `kestrin build` reports every code error of a project with its
# file, line and column, and refuses bad references; unpacked projects name their resources.
# Usage: run_project.sh KESTRIN SOURCE_DIR
set -u
kestrin="$1"
src="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/tiny_project.inc"

for project in "$src/tests/projects/minimal" "$src/tests/projects/timeline" "$src/examples/demo"; do
    name="$(basename "$project")"
    "$kestrin" build "$project" -o "$work/$name.game" --data-only || fail "$name: build failed"
    "$kestrin" run --headless --fast --seed 7 --frames 40 "$work/$name.game" >"$work/built.out" 2>"$work/built.err"
    built=$?
    "$kestrin" run --headless --fast --seed 7 --frames 40 "$project" >"$work/direct.out" 2>"$work/direct.err"
    direct=$?
    [ "$built" = "$direct" ] || fail "$name: run of the project exited $direct, of the built game $built"
    cmp -s "$work/built.out" "$work/direct.out" || { diff "$work/built.out" "$work/direct.out"; fail "$name: output differs"; }
    cmp -s "$work/built.err" "$work/direct.err" || { diff "$work/built.err" "$work/direct.err"; fail "$name: errors differ"; }
    "$kestrin" info "$work/$name.game" >"$work/built.info" || fail "$name: info of the game failed"
    "$kestrin" info "$project" >"$work/direct.info" || fail "$name: info of the project failed"
    cmp -s "$work/built.info" "$work/direct.info" || { diff "$work/built.info" "$work/direct.info"; fail "$name: info differs"; }
done

# A folder that is not a project says what it expected.
mkdir "$work/empty"
"$kestrin" run --headless "$work/empty" 2>"$work/err"
[ $? = 1 ] || fail "run of an empty folder did not fail"
grep -qxF "kestrin run: $work/empty: not a project folder (expected a game.json file in it; see docs/project-format.md)" "$work/err" ||
    { cat "$work/err"; fail "run of an empty folder: wrong message"; }
"$kestrin" info "$work/empty" 2>"$work/err" && fail "info of an empty folder did not fail"

# Every code error at once, nothing written, status 1.
bad="$work/bad"
mkdir -p "$bad/objects" "$bad/rooms"
cat >"$bad/game.json" <<'EOF'
{"resources": {"objects": ["obj_coin"], "rooms": ["room_start"]}}
EOF
cat >"$bad/objects/obj_coin.json" <<'EOF'
{"events": [{"type": "create", "actions": [{"kind": "code", "arguments": [{"file": "objects/obj_coin.create_0.action0.txt"}]}]}]}
EOF
printf 'score = 1;\nscore = ;\n' >"$bad/objects/obj_coin.create_0.action0.txt"
cat >"$bad/rooms/room_start.json" <<'EOF'
{"instances": [{"id": 100001, "object": "obj_coin", "code": "x = (1"}]}
EOF
"$kestrin" build "$bad" -o "$work/bad.game" --data-only 2>"$work/err"
[ $? = 1 ] || fail "build of broken code did not fail"
[ ! -e "$work/bad.game" ] || fail "build of broken code wrote the game"
cat >"$work/want" <<EOF
objects/obj_coin.create_0.action0.txt:2:9: Unexpected symbol in expression.
rooms/room_start.json: instances[0].code:1:7: Symbol ) expected.
kestrin build: 2 errors in the project's code
EOF
cmp -s "$work/want" "$work/err" || { diff "$work/want" "$work/err"; fail "build diagnostics"; }
"$kestrin" run --headless --frames 1 "$bad" 2>"$work/err"
[ $? = 1 ] || fail "run of broken code did not fail"

# A reference to a missing resource is refused with the file and field.
printf 'score = 1;\n' >"$bad/objects/obj_coin.create_0.action0.txt"
cat >"$bad/rooms/room_start.json" <<'EOF'
{"instances": [{"id": 100001, "object": "obj_gem"}]}
EOF
"$kestrin" build "$bad" -o "$work/bad.game" --data-only 2>"$work/err" && fail "unknown object name accepted"
grep -qxF 'kestrin build: rooms/room_start.json: instances[0].object: no object is named "obj_gem"' "$work/err" ||
    { cat "$work/err"; fail "unknown object name: wrong message"; }

# Unpacking writes names, and the names build back to the same game.
"$kestrin" unpack "$work/minimal.game" -o "$work/unpacked" || fail "unpack failed"
grep -q '"object": "obj_greeter"' "$work/unpacked/rooms/room_start.json" || fail "unpack wrote no object name"
"$kestrin" build "$work/unpacked" -o "$work/again.game" --data-only || fail "build of the unpacked project failed"
cmp -s "$work/minimal.game" "$work/again.game" || fail "the unpacked project builds another game"
# The game's parameters reach a game run from its project folder as they reach the built game,
# and parameter_string(0) is the program's path in every mode.
params="$work/params"
tiny_project "$params" 4713 'create:0:show_debug_message(string(parameter_count()) + \" \" + parameter_string(1) + \" \" + parameter_string(2) + \" \" + string(string_length(parameter_string(0)) > 0)); game_end()'
"$kestrin" run --headless --fast "$params" -- a b >"$work/p1.out" 2>&1
"$kestrin" build "$params" -o "$work/params.game" || fail "build of the parameters game"
"$kestrin" run --headless --fast "$work/params.game" -- a b >"$work/p2.out" 2>&1
[ "$(cat "$work/p1.out")" = "2 a b 1" ] || { cat "$work/p1.out"; fail "a project run does not pass the game's parameters"; }
cmp -s "$work/p1.out" "$work/p2.out" || { cat "$work/p2.out"; fail "parameters differ between the project and the built game"; }
[ "$("$kestrin" script -e 'return string_length(parameter_string(0)) > 0')" = "1" ] ||
    fail "kestrin script: parameter_string(0) is empty"

# Runs with stores of their own do not see each other's registry values, nor the user's.
export XDG_CONFIG_HOME="$work/config"
tiny_project "$params" 4713 'create:0:if (parameter_count() > 0) registry_write_string(\"k\", parameter_string(1)); show_debug_message(\"k=\" + registry_read_string(\"k\")); game_end()'
store_run() { "$kestrin" run --headless --fast --store "$work/$1" "$params" ${2:+-- "$2"} 2>&1; }
[ "$(store_run storeA one)" = "k=one" ] || fail "store A: write"
[ "$(store_run storeB)" = "k=" ] || fail "store B sees store A's value"
[ "$(store_run storeA)" = "k=one" ] || fail "store A lost its value"
[ "$(KESTRIN_STORE="$work/storeB" "$kestrin" run --headless --fast "$params" 2>&1)" = "k=" ] ||
    fail "KESTRIN_STORE: store B"
[ ! -e "$work/config/kestrin/registry/current_user/software/kestrin/4713" ] || fail "a run with its own store wrote the user's"

# A drag-and-drop mistake fails the build with its field; a script called with fewer arguments
# than it reads builds, with a warning at the call.
acts="$work/acts"
mkdir -p "$acts/objects" "$acts/scripts"
printf '{"resources": {"scripts": ["scr_hit"], "objects": ["obj_rock"]}}\n' >"$acts/game.json"
printf '{"code": "return argument0 + argument1;"}\n' >"$acts/scripts/scr_hit.json"
printf '{"events": [{"type": "step", "actions": [{"execute": "function", "function": "action_wrapp", "arguments": ["1"]}]}]}\n' \
    >"$acts/objects/obj_rock.json"
"$kestrin" build "$acts" -o "$work/acts.game" --data-only 2>"$work/err" && fail "a misspelt action function built"
grep -qxF 'objects/obj_rock.json: events[0].actions[0].function: no action function "action_wrapp" (closest: "action_wrap")' \
    "$work/err" || { cat "$work/err"; fail "the misspelt action function is not named"; }
printf '{"events": [{"type": "step", "actions": [{"kind": "code", "arguments": ["x = scr_hit(1);"]}]}]}\n' \
    >"$acts/objects/obj_rock.json"
"$kestrin" build "$acts" -o "$work/acts.game" --data-only 2>"$work/err" || { cat "$work/err"; fail "a warning failed the build"; }
[ "$(cat "$work/err")" = "objects/obj_rock.json: events[0].actions[0].arguments[0]:1:5: warning: scr_hit reads argument1 but is given 1 argument" ] ||
    { cat "$work/err"; fail "no warning for a script given too few arguments"; }

# A run-time error names the project file and line of the code after its heading, in a run
# of the folder and of the built game alike; a game built without the map shows the heading alone.
placed="$work/placed"
mkdir -p "$placed/objects" "$placed/rooms"
printf '{"game_id": 4714, "resources": {"objects": ["obj_player"], "rooms": ["room_a"]}}\n' >"$placed/game.json"
printf '{"instances": [{"x": 0, "y": 0, "object": "obj_player", "id": 100001}]}\n' >"$placed/rooms/room_a.json"
printf '{"events": [{"type": "step", "actions": [{"kind": "code", "arguments": [{"file": "objects/obj_player.step.txt"}]}]}]}\n' \
    >"$placed/objects/obj_player.json"
printf 'lives = 3;\nlives += missing;\n' >"$placed/objects/obj_player.step.txt"
heading() { printf 'ERROR in\naction number 1\nof  Step Event\nfor object obj_player:\n%s\nError in code at line 2:\n' "$1"; }
first_lines() { "$kestrin" run --headless --fast --frames 1 "$1" 2>&1 | tr -d '\r' | head -n "$2"; }
[ "$(first_lines "$placed" 7)" = "$(heading 'objects/obj_player.step.txt:2
')" ] || { first_lines "$placed" 7; fail "a project run's error does not name the file and line"; }
"$kestrin" build "$placed" -o "$work/placed.game" --data-only || fail "build of the placed game"
[ "$(first_lines "$work/placed.game" 7)" = "$(heading 'objects/obj_player.step.txt:2
')" ] || { first_lines "$work/placed.game" 7; fail "a built game's error does not name the file and line"; }
sed -i 's/"game_id": 4714,/"game_id": 4714, "project_places": false,/' "$placed/game.json"
"$kestrin" build "$placed" -o "$work/plain.game" --data-only || fail "build of the game without places"
[ "$(first_lines "$work/plain.game" 6)" = "$(heading '')" ] ||
    { first_lines "$work/plain.game" 6; fail "a game without the map does not show the plain heading"; }

echo "run_project: ok"
