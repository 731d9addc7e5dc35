#!/usr/bin/env python3
"""Writes the project the browser benchmark plays (bench/web_bench.sh) into DIR: the
interpreter cases of bench/script/ run five times each in a create event, timed by the game
itself (wall time), then a room of 10,000 moving instances with precise masks and collision events
between them, timed over 150 steps. The game prints one line per measurement:
`case NAME MS` (best of five) and `collision STEPS MS HITS`.
Usage: make_project.py DIR"""
import json
import pathlib
import struct
import sys
import zlib

CASES = ["numeric_loop", "nested_loops", "string_build", "array_1d", "array_2d", "fib",
         "instance_vars", "with_instances", "builtin_calls"]
COLLIDERS = 10000
STEPS = 150


def disc_png() -> bytes:
    """A 16 x 16 disc, opaque inside a radius of 8: the benchmark's precise mask."""
    rows = b""
    for y in range(16):
        rows += b"\0" + b"".join(
            (b"\x40\xc0\x40\xff" if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 64 else b"\0\0\0\0") for x in range(16))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def main() -> int:
    out = pathlib.Path(sys.argv[1])
    bench = pathlib.Path(__file__).resolve().parent.parent / "script"
    for folder in ("scripts", "objects", "rooms", "sprites"):
        (out / folder).mkdir(parents=True, exist_ok=True)
    scripts = []
    for name in CASES:
        code = (bench / (name + ".ks")).read_text()
        # The interpreter benchmark's world numbers its 1,000 instances from 100001; here the
        # first dummy's id is kept in a global.
        code = code.replace("(100500).vx", "(global.middle).vx")
        scripts.append(("case_" + name, code))
    scripts.append(("fib", (bench / "fib.script").read_text()))
    # Wall time in milliseconds: current_time follows the simulated clock of a --fast run.
    scripts.append(("now_ms", "return date_current_datetime() * 86400000;\n"))
    timing = ["var i, t, best, r;"]
    for name in CASES:
        timing.append(f"best = 1000000000; for (i = 0; i < 5; i += 1) {{ t = now_ms(); r = case_{name}(); "
                      f"best = min(best, now_ms() - t); }} show_debug_message(\"case {name} \" + string(round(best)));")
    scripts.append(("run_cases", "\n".join(timing) + "\n"))
    for name, code in scripts:
        (out / "scripts" / (name + ".txt")).write_text(code)
        (out / "scripts" / (name + ".json")).write_text(
            json.dumps({"name": name, "code": {"file": f"scripts/{name}.txt"}}))
    (out / "sprites" / "spr_disc.png").write_bytes(disc_png())
    (out / "sprites" / "spr_disc.json").write_text(json.dumps(
        {"name": "spr_disc", "xorigin": 8, "yorigin": 8, "frames": ["sprites/spr_disc.png"],
         "mask": {"kind": "precise"}}))

    def code(text):
        return {"kind": "code", "arguments": [text]}
    objects = {
        "obj_dummy": {"name": "obj_dummy", "events": []},
        "obj_cases": {"name": "obj_cases", "events": [
            {"type": "create", "number": 0, "actions": [code(
                "var i, d; for (i = 0; i < 999; i += 1) { d = instance_create(0, 0, obj_dummy); "
                "if (i == 498) global.middle = d; } run_cases(); with (obj_dummy) instance_destroy(); "
                "room_goto_next();")]}]},
        "obj_red": {"name": "obj_red", "sprite": "spr_disc", "visible": False, "events": [
            {"type": "create", "number": 0, "actions": [code(
                "hits = 0; hspeed = irandom(4) - 2; vspeed = irandom(4) - 2;")]},
            {"type": "collision", "number": "obj_blue", "actions": [code("hits += 1;")]}]},
        "obj_blue": {"name": "obj_blue", "sprite": "spr_disc", "visible": False, "events": [
            {"type": "create", "number": 0, "actions": [code(
                "hits = 0; hspeed = irandom(4) - 2; vspeed = irandom(4) - 2;")]},
            {"type": "collision", "number": "obj_red", "actions": [code("hits += 1;")]}]},
        "obj_clock": {"name": "obj_clock", "events": [
            {"type": "create", "number": 0, "actions": [code(
                f"var i, side; side = 4000; for (i = 0; i < {COLLIDERS}; i += 1) "
                "{ if (i mod 2 == 0) instance_create(random(side), random(side), obj_red); "
                "else instance_create(random(side), random(side), obj_blue); } steps = 0; start = now_ms();")]},
            {"type": "step", "number": 2, "actions": [code(
                f"steps += 1; if (steps == {STEPS}) {{ var h; h = 0; with (obj_red) h += hits; "
                "with (obj_blue) h += hits; show_debug_message(\"collision \" + string(steps) + \" \" "
                "+ string(round(now_ms() - start)) + \" \" + string(h)); game_end(); }")]}]},
    }
    for name, body in objects.items():
        (out / "objects" / (name + ".json")).write_text(json.dumps(body, indent=1))
    (out / "rooms" / "room_cases.json").write_text(json.dumps(
        {"name": "room_cases", "width": 320, "height": 240, "speed": 30,
         "instances": [{"x": 0, "y": 0, "object": "obj_cases", "id": 100001}]}))
    (out / "rooms" / "room_collision.json").write_text(json.dumps(
        {"name": "room_collision", "width": 4000, "height": 4000, "speed": 30,
         "enable_views": True, "views": [{"visible": True}],
         "instances": [{"x": 0, "y": 0, "object": "obj_clock", "id": 100002}]}))
    (out / "game.json").write_text(json.dumps(
        {"format": 1, "game_id": 2036, "settings": {"show_progress": False, "display_errors": True},
         "room_order": ["room_cases", "room_collision"], "last_instance_id": 100002,
         "resources": {"scripts": [n for n, _ in scripts], "sprites": ["spr_disc"],
                       "objects": list(objects), "rooms": ["room_cases", "room_collision"]}}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
