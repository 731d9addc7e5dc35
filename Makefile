# Front door for people and CI. Everything real lives in CMake; this file
# only picks build folders and flags.
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
# Tests wait on processes, sockets and timers as much as they compute: twice as many at once.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
RELEASE   := build/release
SANITIZE  := build/sanitize
WEB       := build/web
CMAKE_GEN := -G Ninja -DKESTRIN_WERROR=ON
FUZZ_RUNS ?= 2000

.PHONY: all deps kestrin web demo test test-unit check-fast fuzz-smoke test-sanitize ci bench format clean

all: kestrin

deps:
	@./scripts/install-deps.sh

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

kestrin: $(RELEASE)/build.ninja
	ninja -C $(RELEASE) -j$(JOBS) kestrin

# The runner for browsers: build/web holds kestrin.js, kestrin.wasm and the page template that
# `kestrin build --web` fills, and real_math_table.js, the math table the browser tests run under
# Node (tests/game/web_math.sh). Its libraries are built from Debian's sources once, into a cache
# outside the clone (scripts/build-web-deps.sh). Emscripten's tools need Debian's Node modules.
web:
	./scripts/install-deps.sh --web
	prefix=$$(./scripts/build-web-deps.sh) && \
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" -DKESTRIN_TESTS=OFF \
	    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch" -DKESTRIN_WEB_PREFIX=$$prefix && \
	NODE_PATH=/usr/share/nodejs ninja -C $(WEB) -j$(JOBS) kestrin real_math_table

# Builds the demo project into a standalone game and plays it.
demo: kestrin
	$(RELEASE)/kestrin build examples/demo -o $(RELEASE)/demo
	./scripts/play-demo.sh $(RELEASE)/demo

# The release build (the command, the tests; benchmarks wait for `make bench`) and every test:
# unit and golden tests one process per suite, the layer tests and the game-level tests.
test-unit: $(RELEASE)/build.ninja
	ninja -C $(RELEASE) -j$(JOBS)
	ctest --test-dir $(RELEASE) -j$(TEST_JOBS) --output-on-failure

# Before every commit: the format and layer checks and the unit tests of the folders the
# change touches, in seconds.
check-fast: $(RELEASE)/build.ninja
	./scripts/check-fast.sh $(RELEASE)

$(SANITIZE)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	    -DKESTRIN_SANITIZE=ON -DKESTRIN_FUZZ=ON

# Every fuzz target over its seed corpus plus a bounded number of mutations.
fuzz-smoke: $(SANITIZE)/build.ninja
	ninja -C $(SANITIZE) -j$(JOBS) fuzz_targets
	./scripts/run-fuzzers.sh $(SANITIZE)/fuzz $(FUZZ_RUNS)

# The README's test command: every test of the release build.
test: test-unit

# What CI runs: the README's test command, the tests under the sanitizers and the fuzz
# targets over their seeds and a bounded number of mutations.
ci: test test-sanitize fuzz-smoke

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: $(SANITIZE)/build.ninja
	ninja -C $(SANITIZE) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(SANITIZE) -j$(TEST_JOBS) --output-on-failure

bench: deps
	./scripts/install-deps.sh --bench
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	ninja -C $(RELEASE) -j$(JOBS) kestrin benchmarks
	./bench/run.sh $(RELEASE)

format:
	find base script world graphics sound net system motion ui actions debug game platform tools tests bench fuzz \
	    -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
