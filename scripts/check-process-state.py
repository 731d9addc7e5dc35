#!/usr/bin/env python3
"""Lists the writable data the core libraries of a build hold (namespace-scope variables and
function-local statics, as nm sees them) and compares it with the table in
docs/process-state.md: state the table does not list, or rows for state that is gone, fail.
So a new piece of process state comes with its kind and the reason it stays.

Usage: check-process-state.py SOURCE_DIR BUILD_DIR [--print]
"""
import re
import subprocess
import sys
from pathlib import Path

SKIP = re.compile(r"guard variable|typeinfo|vtable|GCC_except")


def core_folders(source):
    for line in (source / "layers.txt").read_text().splitlines():
        fields = line.split()
        if len(fields) == 3 and not line.startswith("#") and fields[2] == "core":
            yield fields[0]


def built_state(source, build):
    found = set()
    for folder in core_folders(source):
        library = build / f"libkestrin_{folder}.a"
        if not library.exists():
            sys.exit(f"check-process-state: {library} is missing (build the core first)")
        out = subprocess.run(["nm", "-A", "-C", "--defined-only", str(library)], check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = re.match(r"^[^:]*:([^:]*)\.cpp\.o:[0-9a-f]+ ([bBdD]) (.*)$", line)
            if not m or SKIP.search(m.group(3)):
                continue
            symbol = m.group(3).replace("kestrin::(anonymous namespace)::", "~", 1).replace("kestrin::", "", 1)
            found.add((m.group(1), symbol))
    return found


def listed_state(source):
    rows = {}
    for line in (source / "docs/process-state.md").read_text().splitlines():
        m = re.match(r"^\| (\S+) \| `(.*)` \| (\w+) \| (.+) \|$", line)
        if m:
            rows[(m.group(1), m.group(2).replace("\\|", "|"))] = m.group(3)
    return rows


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    found = built_state(source, build)
    if "--print" in sys.argv:
        for file, symbol in sorted(found):
            print(f"{file}\t{symbol}")
        return 0
    listed = listed_state(source)
    status = 0
    for key in sorted(found - listed.keys()):
        print(f"not in docs/process-state.md: {key[0]} `{key[1]}` (add a row with its kind and why it stays)")
        status = 1
    for key in sorted(listed.keys() - found):
        print(f"docs/process-state.md lists state the build no longer has: {key[0]} `{key[1]}`")
        status = 1
    kinds = {}
    for kind in listed.values():
        kinds[kind] = kinds.get(kind, 0) + 1
    print("process state: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
    return status


if __name__ == "__main__":
    sys.exit(main())
