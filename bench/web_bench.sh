#!/bin/sh
# The browser runner against the native one, in the same run: the interpreter cases of
# bench/script/ (best of five each, timed by the game) and 150 steps of a room of 10,000 moving
# instances with precise masks and collision events between them (bench/web/make_project.py),
# played natively (headless, --fast) and in headless Chromium (--fast), each printing its own
# times. Prints the ratio browser / native per case, their geometric mean, and the peak memory:
# the native process's resident set, and the browser runner's WebAssembly memory.
# Run by hand (not part of make test); needs `make web` and the native release build.
# Usage: bench/web_bench.sh [BUILD_DIR]   (default build/release)
set -eu
src="$(cd "$(dirname "$0")/.." && pwd)"
kestrin="$(cd "${1:-$src/build/release}" && pwd)/kestrin"
work="$(mktemp -d)"
fail() { echo "web_bench: $*" >&2; exit 1; }
. "$src/tests/game/web.inc"
web_require

python3 "$src/bench/web/make_project.py" "$work/project"
"$kestrin" build --web "$work/project" -o "$work/site" >"$work/build.out" 2>&1 ||
    { cat "$work/build.out"; fail "kestrin build --web"; }
# The native run, its peak resident memory from the kernel's accounting of the child.
python3 - "$kestrin" "$work/site/game.kdat" "$work/native.out" <<'PY' || fail "the native run"
import resource, subprocess, sys
with open(sys.argv[3], "w") as out:
    status = subprocess.run([sys.argv[1], "run", "--headless", "--fast", "--seed", "1", sys.argv[2]],
                            stdout=out).returncode
with open(sys.argv[3], "a") as out:
    out.write("memory %d\n" % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024))
sys.exit(status)
PY
web_serve "$work/site"
web_play "index.html?fast&seed=1" "$work/page.out" --memory
sed -n 's/^log: //p' "$work/page.out" >"$work/web.out"

python3 - "$work/native.out" "$work/web.out" <<'PY'
import math, sys
def read(path):
    cases, memory = {}, None
    for line in open(path):
        f = line.split()
        if f[:1] == ["case"]: cases[f[1]] = float(f[2])
        elif f[:1] == ["collision"]: cases["collision_10000"] = float(f[2]); cases["hits"] = int(f[3])
        elif f[:1] == ["memory"]: memory = int(f[1])
    return cases, memory
native, native_memory = read(sys.argv[1])
web, web_memory = read(sys.argv[2])
if native.get("hits") != web.get("hits"):
    print("the collision rooms differ: %s hits natively, %s in the browser" % (native.get("hits"), web.get("hits")))
native.pop("hits", None); web.pop("hits", None)
print("%-18s %10s %10s %8s" % ("case", "native ms", "web ms", "web/nat"))
logs = []
for name in native:
    if name not in web: print("%-18s missing in the browser" % name); continue
    ratio = web[name] / max(native[name], 1.0)
    logs.append(math.log(ratio))
    print("%-18s %10.0f %10.0f %8.2f" % (name, native[name], web[name], ratio))
if logs: print("geometric mean of web/native: %.2f (target: at most 2)" % math.exp(sum(logs) / len(logs)))
if native_memory: print("peak memory: native resident %.1f MiB" % (native_memory / 2**20), end="")
if web_memory: print(", browser runner's WebAssembly memory %.1f MiB" % (web_memory / 2**20))
else: print()
PY
