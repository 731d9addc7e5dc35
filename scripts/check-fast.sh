#!/bin/sh
# The check before a commit, in seconds: the format of the lines changed since HEAD, the layer
# test, and the unit tests of the folders the change touches (the suites of every test file that
# includes a header of a touched folder, or a touched test header), each suite in a process of
# its own. Usage: check-fast.sh BUILD_DIR
set -eu
build="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

changed="$( (git diff --name-only HEAD; git ls-files --others --exclude-standard) | sort -u |
           grep -E '\.(cpp|h)$' || true)"

echo "== format"
if [ -n "$changed" ]; then
    diff="$(git clang-format --diff HEAD -- $changed 2>/dev/null || true)"
    case "$diff" in
    ""|*"no modified files to format"*|*"did not modify any files"*) ;;
    *) echo "$diff"; echo "check-fast: run git clang-format (or make format) on the lines above"; exit 1 ;;
    esac
fi

echo "== layers"
python3 scripts/check-layers.py "$root"

# The folders touched, and the test files that see them.
folders="$(echo "$changed" | grep -vE '^(tests|bench|fuzz)/' | sed -n 's|^\([a-z]*\)/.*|\1|p' | sort -u)"
tests=""
for file in tests/unit/*.cpp; do
    hit=""
    for folder in $folders; do
        grep -qE "#include \"$folder/" "$file" && hit=1 && break
    done
    for c in $changed; do
        case "$c" in
        "$file") hit=1 ;;
        tests/unit/*.h) grep -q "#include \"$(basename "$c")\"" "$file" && hit=1 ;;
        esac
    done
    [ -n "$hit" ] && tests="$tests $file"
done
if [ -z "$tests" ]; then
    echo "== no unit tests see the change"
    exit 0
fi
suites="$(grep -ohE '^(TEST|TEST_F|TEST_P|TYPED_TEST)\(([A-Za-z0-9_]+),' $tests | sed -E 's/^[A-Z_]+\(//; s/,$//' | sort -u)"
echo "== build"
log="$(mktemp)"
if ! ninja -C "$build" kestrin_tests >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    exit 1
fi
rm -f "$log"
echo "== $(echo "$suites" | wc -l) suites of $(echo $tests | wc -w) test files"
export KESTRIN_SOURCE_DIR="$root"
failed="$(echo "$suites" | xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} sh -c \
    '"$0" --gtest_filter="{}.*" >/dev/null 2>&1 || echo {}' "$build/tests/kestrin_tests")"
if [ -n "$failed" ]; then
    echo "check-fast: failing suites:" $failed
    echo "(run: $build/tests/kestrin_tests --gtest_filter='SUITE.*')"
    exit 1
fi
echo "check-fast: all passed"
