# Drives the CMake build. `make run` installs what is missing, builds and starts the game;
# `make test` installs, builds and runs every test (plain, under ASan/UBSan, the threading tests under TSan) and
# a bounded fuzz run.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
# Seconds each fuzz target runs in `make test`; `make fuzz` runs them longer.
FUZZ_SECONDS ?= 4
FUZZ_LONG_SECONDS ?= 300
# The tests that exercise threads, run again under ThreadSanitizer, and the test programs that hold them.
THREAD_TESTS ?= ^(ErrorReporting|Mt|HandleTable|Net|ScriptDebugger|FileSystemThreads)
THREAD_TEST_PROGRAMS ?= core_base_tests core_ct_tests core_io_tests core_mt_tests core_net_tests core_script_tests
JOBS ?= $(shell nproc)
# The sanitizer trees build at -Og with line tables: reports still name file and line, and instrumented code,
# which optimises slowly, compiles a quarter faster than at -O1 while the tests run as fast (the call-stack
# tests give their own files full debug information). At that level with the sanitizers the compiler takes
# parts of the standard library's regular expressions for uninitialised, which they are not; that warning is
# off there.
CHECK_FLAGS = "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG -Wno-maybe-uninitialized" \
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG"
ARGS ?=

.PHONY: all deps configure build run test test-plain test-sanitize test-thread test-fuzz fuzz bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd data && ../$(BUILD_DIR)/bin/Kitewing01 $(ARGS)

# Each phase prints its time.
test: deps
	@sh scripts/timed.sh plain $(MAKE) --no-print-directory test-plain
	@sh scripts/timed.sh sanitize $(MAKE) --no-print-directory test-sanitize
	@sh scripts/timed.sh thread $(MAKE) --no-print-directory test-thread
	@sh scripts/timed.sh fuzz $(MAKE) --no-print-directory test-fuzz

test-plain: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_SANITIZE=ON \
	      -DTARVOS_WHOLE_TEST_PROGRAMS=ON $(CHECK_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)
	@echo "Cases skipped inside the sanitized test programs, with their reasons:"
	@grep -h -A1 ": Skipped$$" $(SANITIZE_DIR)/Testing/Temporary/LastTest.log | grep -v "^--$$" || echo "(none)"

test-thread: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_TSAN=ON -DTARVOS_BENCH=OFF $(CHECK_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(THREAD_TEST_PROGRAMS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '$(THREAD_TESTS)'

test-fuzz: deps
	bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz: deps
	bash scripts/run-fuzz.sh $(FUZZ_DIR) $(FUZZ_LONG_SECONDS)

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bin/bench_*; do [ -x "$$b" ] && "$$b" || true; done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR)
