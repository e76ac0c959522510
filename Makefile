# Quick start: `make play` and `make test`. See README.md.
BUILD_RELEASE ?= build/release
BUILD_TEST    ?= build/test
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
ARGS          ?=

.PHONY: deps play test scenario bench build-release build-test clean fuzz

deps:
	./scripts/install-deps

build-release: deps
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_RELEASE) -j $(JOBS) --target velmora

# A release build takes its content from the install prefix or VELMORA_CONTENT, never from
# the source tree by itself.
play: build-release
	VELMORA_CONTENT=$(CURDIR)/content $(BUILD_RELEASE)/app/velmora $(ARGS)

build-test: deps
	cmake -S . -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_DEVELOPMENT=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS)

# Only the headless runs of the whole game (300 s of demo per seed, at least 10 rounds each).
scenario: build-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) -L scenario

bench: deps
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	@set -e; for b in $(BUILD_RELEASE)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

fuzz: deps
	./scripts/fuzz-save 60

clean:
	rm -rf build
