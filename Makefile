# Thin front of the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps configure demo check check-asan install bench fuzz clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/ensure-deps.sh

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD)

demo: all
	cd examples && LD_LIBRARY_PATH=$(abspath $(BUILD)) regina ./tour.rexx

check: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
check-asan: deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) -DVORMELAK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests system_call_names direct_call_fixture
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

install: all
	cmake --install $(BUILD)

bench: deps
	@test -f $(BUILD)-bench/CMakeCache.txt || cmake -S . -B $(BUILD)-bench -DVORMELAK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)-bench -j $(JOBS)

# The fuzz targets, built with clang and libFuzzer; tests/fuzz/run.sh runs them.
FUZZ_BUILD ?= build-fuzz
fuzz: deps
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORMELAK_FUZZ=ON -DVORMELAK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-bench $(FUZZ_BUILD)
