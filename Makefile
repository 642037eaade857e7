# The two commands of the README: `make run` and `make test`.
# Everything else (install, configure, build) happens on the way.

BUILD_DIR   ?= build
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMOR_TESTING=ON

.PHONY: all setup setup-app frontend configure build test run run-build bench fuzz clean

all: build

setup:
	@scripts/setup

# `make run` installs, configures and builds only what the program needs.
setup-app:
	@scripts/setup --app

# CMake runs once per build folder and set of flags; after that the build tool re-runs it itself
# when a CMakeLists.txt or a globbed folder changes.
CONFIGURE = stamp='$(BUILD_DIR)/.pelmor-cmake-flags'; \
	if [ ! -f '$(BUILD_DIR)/CMakeCache.txt' ] || [ "$$(cat "$$stamp" 2>/dev/null)" != '$(CMAKE_FLAGS)' ]; then \
	  cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null && echo '$(CMAKE_FLAGS)' > "$$stamp"; \
	fi

configure: setup
	@$(CONFIGURE)

# The front end is built first: the back end embeds its output. Unchanged inputs skip the build,
# and then the embedding and the link of the program are skipped too.
frontend: setup
	@scripts/build-frontend

build: configure frontend
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --timeout 600

# Without a display, scripts/run starts the virtual X server before the build is checked.
run:
	@scripts/run $(BUILD_DIR)/pelmor $(MAKE) --no-print-directory run-build

# The program alone. With Ninja as the build tool it is asked directly: one process less than
# `cmake --build`, which only finds and starts it.
run-build: setup-app
	@$(CONFIGURE)
	@scripts/build-frontend
	@if [ -f '$(BUILD_DIR)/build.ninja' ] && command -v ninja >/dev/null; then \
	  cd $(BUILD_DIR) && ninja -j $(JOBS) pelmor; \
	else \
	  cmake --build $(BUILD_DIR) -j $(JOBS) --target pelmor; \
	fi

bench: build
	@scripts/bench $(BUILD_DIR)

# Not part of `make test`: libFuzzer targets for a bounded time (FUZZ_SECONDS each, default 60),
# then many kill trials. Installs clang on the way.
fuzz: build
	@scripts/fuzz $(BUILD_DIR)-fuzz $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
