# The two commands of the README: `make run` and `make test`. Each does all set-up first.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
TSAN_BUILD    ?= build-tsan
WINDOWS_BUILD ?= build-windows
OUT           ?= out
JOBS          ?= $(shell nproc)

configure = cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null

.PHONY: setup build test test-plain test-asan test-tsan test-windows windows run bench clean

setup:
	@scripts/bootstrap

build: setup
	@$(call configure,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

# Every suite: the plain build, the same tests under AddressSanitizer and UBSan, the threaded
# suites (layer, playback, service) under ThreadSanitizer, and the Windows build under Wine
# against the Linux build.
test: test-plain test-asan test-tsan test-windows

test-plain: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	@$(call configure,$(ASAN_BUILD),-DNARRIX_SANITIZE=ON -DNARRIX_BENCHMARKS=OFF)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: setup
	@$(call configure,$(TSAN_BUILD),-DNARRIX_TSAN=ON -DNARRIX_BENCHMARKS=OFF)
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target platform_tests playback_tests service_tests
	@ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L 'platform|playback|service'

# Windows x64 programs, cross-compiled with the real Windows headers, in $(WINDOWS_BUILD)/bin.
windows: setup
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: build windows
	@tests/windows/run-parity $(BUILD)/bin $(WINDOWS_BUILD)/bin

run: build
	@mkdir -p $(OUT)
	@$(BUILD)/bin/narrix-say --test-tone $(OUT)/tone.wav

bench: build
	@$(BUILD)/bench/speech_bench
	@$(BUILD)/bench/service_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD) $(OUT)
