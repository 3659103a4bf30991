# SPDX-License-Identifier: MIT
# Thin front of the CMake build.
BUILD ?= build
ASAN_BUILD ?= build-asan
PACKAGE_BUILD ?= build-package
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
# WERROR=ON makes every compiler warning an error in each build configured
# here (CI sets it); it takes effect when a build folder is first configured.
WERROR ?= OFF
CMAKE_OPTIONS = -DVORMELAK_WERROR=$(WERROR)
# Where `make install` puts the library, the message file, the man pages, the
# users' docs and the examples; DESTDIR stages the whole tree under another folder.
PREFIX ?= /usr/local
DESTDIR ?=

# The Debian packages each target needs, by purpose (tools/ensure-deps.sh
# installs those missing when run as root).
BUILD_PACKAGES = tools/packages-build.txt
TEST_PACKAGES = $(BUILD_PACKAGES) tools/packages-tests.txt tools/packages-docs.txt
FUZZ_PACKAGES = $(BUILD_PACKAGES) tools/packages-fuzz.txt
PACKAGE_PACKAGES = $(BUILD_PACKAGES) tools/packages-package.txt

.PHONY: all deps test-deps configure demo check check-asan check-tsan check-valgrind install uninstall package man bench bench-report fuzz clean

# The library and its message file only: the tests are built by `make check`.
all: configure
	cmake --build $(BUILD) -j $(JOBS) --target vormelak vormelak_messages

deps:
	@tools/ensure-deps.sh $(BUILD_PACKAGES)

test-deps:
	@tools/ensure-deps.sh $(TEST_PACKAGES)

# A new build folder starts without the tests, which need GoogleTest; `make
# check` turns them on in it.
configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_OPTIONS) -DVORMELAK_TESTS=OFF

demo: all
	cd examples && LD_LIBRARY_PATH=$(abspath $(BUILD)) regina ./tour.rexx

check: configure test-deps
	cmake -S . -B $(BUILD) -DVORMELAK_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@sed -n 's/^skip \([a-z_]*\): /skipped in rexx_\1: /p' $(BUILD)/Testing/Temporary/LastTest.log

# The manual pages of docs/man (the overview vormelak.7 and one page per
# function, SysIni.3rexx and the others), made from docs/reference.md with
# pandoc and kept in the repository, so that building needs no pandoc; `make
# check` fails when they are older than the reference.
man:
	@tools/ensure-deps.sh tools/packages-docs.txt
	tools/make-manpages.py pandoc . docs/man

# Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
check-asan: test-deps
	@test -f $(ASAN_BUILD)/CMakeCache.txt || cmake -S . -B $(ASAN_BUILD) $(CMAKE_OPTIONS) -DVORMELAK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests system_call_names direct_call_fixture
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The end-to-end scripts with every regina process under valgrind's memcheck.
check-valgrind: all test-deps
	tests/valgrind/run.sh $(BUILD)

# The threads test under ThreadSanitizer: calls of the library on several
# threads at once, every data race a failure.
check-tsan: test-deps
	@test -f $(TSAN_BUILD)/CMakeCache.txt || cmake -S . -B $(TSAN_BUILD) $(CMAKE_OPTIONS) -DVORMELAK_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target unit_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 exitcode=66" ctest --output-on-failure -j $(JOBS) -R '^Threads\.'

# The prefix decides the library folder (lib/<multiarch> for /usr, else lib),
# so the build is configured for it before it is installed; the installed
# library is stripped of its debug information.
install: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

uninstall:
	cmake -DPREFIX=$(PREFIX) -DDESTDIR="$(DESTDIR)" -P cmake/uninstall.cmake

# The Debian packages, built by dpkg-buildpackage from debian/ (debhelper and
# CMake, with the distribution's flags) in a copy of this tree:
# $(PACKAGE_BUILD)/vormelak_VERSION_ARCH.deb, its debug symbols in
# vormelak-dbgsym_VERSION_ARCH.deb, and the source package beside them.
package:
	@tools/ensure-deps.sh $(PACKAGE_PACKAGES)
	tools/build-deb.sh $(PACKAGE_BUILD) $(JOBS)

bench: test-deps
	@test -f $(BUILD)-bench/CMakeCache.txt || cmake -S . -B $(BUILD)-bench $(CMAKE_OPTIONS) -DVORMELAK_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)-bench -j $(JOBS)

# Every benchmark beside its anchors: the table and chart of bench/README.md.
bench-report: deps
	@tools/ensure-deps.sh $(TEST_PACKAGES) tools/bench-packages.txt
	bench/report.sh

# The fuzz targets, built with clang and libFuzzer; tests/fuzz/run.sh runs them.
FUZZ_BUILD ?= build-fuzz
fuzz:
	@tools/ensure-deps.sh $(FUZZ_PACKAGES)
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || cmake -S . -B $(FUZZ_BUILD) $(CMAKE_OPTIONS) -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORMELAK_FUZZ=ON -DVORMELAK_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BUILD)-bench $(PACKAGE_BUILD) $(FUZZ_BUILD)
