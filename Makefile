# The two commands of the README: `make run` and `make test`. Each does all set-up first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
OUT        ?= out
JOBS       ?= $(shell nproc)

configure = cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null

.PHONY: setup build test test-plain test-asan test-tsan run bench clean

setup:
	@scripts/bootstrap

build: setup
	@$(call configure,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

# Every suite: the plain build, then the same tests under AddressSanitizer and UBSan, then the
# threaded suites (layer, playback, service) under ThreadSanitizer.
test: test-plain test-asan test-tsan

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

run: build
	@mkdir -p $(OUT)
	@$(BUILD)/bin/narrix-say --test-tone $(OUT)/tone.wav

bench: build
	@$(BUILD)/bench/speech_bench
	@$(BUILD)/bench/service_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(OUT)
