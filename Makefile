# Drives the CMake build. `make run` installs what is missing, builds and starts the game;
# `make test` installs, builds and runs every test (plain, under ASan/UBSan, the threading tests under TSan) and
# a bounded fuzz run.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
# Seconds each fuzz target runs in `make test`.
FUZZ_SECONDS ?= 60
# The tests that exercise threads, run again under ThreadSanitizer.
THREAD_TESTS ?= ^(ErrorReporting|Mt|HandleTable|Net)
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps configure build run test test-plain test-sanitize test-thread test-fuzz bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd data && ../$(BUILD_DIR)/bin/Kitewing01 $(ARGS)

test: test-plain test-sanitize test-thread test-fuzz

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

test-thread: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_TSAN=ON -DTARVOS_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target core_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)'

test-fuzz: deps
	sh scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do [ -x "$$b" ] && "$$b" || true; done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR)
