# The two commands of the README: `make demo` and `make test`. Both install what is missing first.
JOBS ?= 2
# Tests run three at a time on two cores: most of them wait on a recorder, a socket or a window
# rather than compute (the ThreadSanitizer run, which computes, keeps two).
TEST_JOBS ?= 3
BUILD ?= build
# Line tables (-g1) keep functions and lines for perf, backtraces and test failures at about 60 %
# of the compile time of full debug information; pass CMAKE_FLAGS for a build to debug in gdb.
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
FUZZ_SECONDS ?= 20
# make test runs each fuzz target briefly, as a quick check; make fuzz runs them for FUZZ_SECONDS.
FUZZ_SMOKE_SECONDS ?= 10
FUZZ_RUNS ?= -1

.PHONY: all deps build test test-main test-asan test-tsan test-fuzz fuzz demo bench package clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DDVR_WERROR=ON -DDVR_CORE_ONLY=OFF
	cmake --build $(BUILD) -j$(JOBS)

test: test-main test-asan test-tsan test-fuzz

test-main: build
	cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS) --timeout 300

# The tables of dvr-cli's usage and argument checks start a hundred processes that reach no
# session (one to two minutes under a sanitizer), and a few dvr-cli runs mostly wait out a
# recorder's restart or a clip's length; the main suite runs them, the sanitized runs not (the
# session code they go through runs under the sanitizers in the other tests). A sanitizer also
# slows the playback render thread (ASan some threefold, TSan tenfold): at X16 the clock test's
# pictures then lie further behind the recorder's reports than any screen would show them, so
# the main run checks the clock and the sanitized runs look for faults in the same code through
# the other playback tests.
SANITIZED_SKIP ?= -E '^(CliOutput\.(BadArgumentsAreNamedWithTheirValueAndReason|EveryCommandPrintsItsUsageForHelpAndH)|CliWall\.ARecorderThatGoesDownAndComesBackIsCountedAndShowsPicturesAfter|CliExport\.(CancelRemovesThePartialFile|ALostRecorderFailsTheExportAndLeavesNoFile)|PlaybackWithEmulator\.TheClockIsTheTimeOfThePictureOnScreenAtEverySpeed)$$'

# The session core and its end-to-end tests again under AddressSanitizer + UBSan.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDVR_SANITIZE=ON -DDVR_WERROR=ON -DDVR_CORE_ONLY=ON
	cmake --build build-asan -j$(JOBS) --target protocol_tests media_tests calendar_tests \
	  playback_core_tests e2e_tests faults_tests wall_tests connections_tests
	cd build-asan && ctest --output-on-failure -j$(TEST_JOBS) --timeout 600 \
	  -L 'protocol|media|calendar|playback_core|e2e|faults|wall|connections' $(SANITIZED_SKIP)

TSAN_SKIP ?= $(SANITIZED_SKIP)

# The end-to-end tests (session, picture path, emulator) under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVR_TSAN=ON -DDVR_WERROR=ON -DDVR_CORE_ONLY=ON
	cmake --build build-tsan -j$(JOBS) --target e2e_tests connections_tests
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j$(JOBS) --timeout 600 -L 'e2e|connections' $(TSAN_SKIP)

# libFuzzer targets of the parsers that read recorder and DNS bytes, each for a short run.
test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVR_FUZZ=ON -DDVR_CORE_ONLY=ON
	cmake --build build-fuzz -j$(JOBS) --target fuzz_targets
	./scripts/run-fuzzers.sh build-fuzz/fuzz $(FUZZ_SMOKE_SECONDS)

# Every fuzz target for FUZZ_SECONDS each (600 for a long run), with its figures; the corpus each
# one grows is kept in build-fuzz/corpus/<name> for the next run.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDVR_FUZZ=ON -DDVR_CORE_ONLY=ON
	cmake --build build-fuzz -j$(JOBS) --target fuzz_targets
	KEEP_CORPUS=build-fuzz/corpus FUZZ_RUNS=$(FUZZ_RUNS) ./scripts/run-fuzzers.sh build-fuzz/fuzz $(FUZZ_SECONDS)

demo: build
	./scripts/demo.sh $(BUILD)

bench: build
	./bench/run.sh $(BUILD)
	./bench/cycles.sh $(BUILD)
	./bench/export.sh $(BUILD)
	./bench/wall.sh $(BUILD)
	./bench/audio.sh $(BUILD)

# The Debian package of the three programs: $(BUILD)/dvr-client_VERSION_ARCH.deb
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
