# The two commands of the README: `make run` and `make test`.
# Everything else (install, configure, build) happens on the way.

BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMOR_TESTING=ON

.PHONY: all setup frontend configure build test run bench fuzz clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

# The front end is built first: the back end embeds its output.
frontend: setup
	@if [ -f frontend/package.json ]; then cd frontend && npm run --silent build; fi

build: configure frontend
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

run: build
	@scripts/run $(BUILD_DIR)/pelmor

bench: build
	@scripts/bench $(BUILD_DIR)

# Not part of `make test`: libFuzzer targets for a bounded time (FUZZ_SECONDS each, default 60),
# then many kill trials. Installs clang on the way.
fuzz: build
	@scripts/fuzz $(BUILD_DIR)-fuzz $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
