# Quick start: `make play` and `make test`. See README.md.
BUILD_RELEASE ?= build/release
BUILD_TEST    ?= build/test
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
ARGS          ?=

BUILD_SANITIZE ?= build/sanitize
SANITIZE_SECONDS ?= 600
# intercept_tls_get_addr=0: the sanitizer runtime's record of each thread's dynamic TLS (the
# blocks of libraries loaded at run time, followed through __tls_get_addr) holds a bogus range for
# a thread the web view's libraries leave running, and LeakSanitizer's tracer crashed reading it
# at the exit of every run that had shown a page. Without the record the leak check still scans
# every thread's stack and static TLS; only the dynamic TLS blocks of loaded libraries (WebKit,
# GTK and the web view module, whose own allocations are suppressed anyway) go unscanned.
SANITIZE_ENV   = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt

.PHONY: deps deps-play play test scenario bench build-release build-test clean fuzz sanitize

# The game alone (make play) needs less than the tests, benches and fuzzing.
deps-play:
	./scripts/install-deps play

deps:
	./scripts/install-deps test

build-release: deps-play
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target velmora

# A release build takes its content from the install prefix or VELMORA_CONTENT, never from
# the source tree by itself.
play: build-release
	VELMORA_CONTENT=$(CURDIR)/content $(BUILD_RELEASE)/app/velmora $(ARGS)

build-test: deps
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_DEVELOPMENT=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 1500

# Only the headless runs of the whole game (300 s of demo per seed, at least 10 rounds each).
scenario: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) -L scenario

bench: deps
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	@set -e; for b in $(BUILD_RELEASE)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

# The whole suite and a long demo under AddressSanitizer and UndefinedBehaviorSanitizer: any
# leak, overflow or undefined step fails it.
sanitize: deps
	cmake -S . -B $(BUILD_SANITIZE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=OFF -DVELMORA_DEVELOPMENT=ON \
	      -DVELMORA_SANITIZE=ON -DVELMORA_BENCH=OFF
	cmake --build $(BUILD_SANITIZE) -j $(JOBS)
	cd $(BUILD_SANITIZE) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1500
	$(SANITIZE_ENV) ./scripts/sanitize-demo $(BUILD_SANITIZE)/app/velmora $(SANITIZE_SECONDS) 7

fuzz: deps
	./scripts/fuzz-save 60

clean:
	rm -rf build
