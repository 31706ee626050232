# The two commands of the README: `make run` and `make test`. Each does all set-up first.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
TSAN_BUILD    ?= build-tsan
WINDOWS_BUILD ?= build-windows
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
OUT           ?= out
JOBS          ?= $(shell nproc)

configure = cmake -S . -B $(1) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(2) >/dev/null

.PHONY: setup build test test-plain test-asan test-tsan test-windows windows dist run bench fuzz voice-check voice-compare voice-rates clean

setup:
	@scripts/bootstrap

build: setup
	@$(call configure,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

# Every suite: the plain build, the same tests under AddressSanitizer and UBSan, the threaded
# suites (layer, playback, service, controller) under ThreadSanitizer, and the Windows build under Wine:
# against the Linux build, QXL_ADV.dll, the scenes with real Windows programs, and the zip.
test: test-plain test-asan test-tsan test-windows

test-plain: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: setup
	@$(call configure,$(ASAN_BUILD),-DNARRIX_SANITIZE=ON -DNARRIX_BENCHMARKS=OFF)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test-tsan: setup
	@$(call configure,$(TSAN_BUILD),-DNARRIX_TSAN=ON -DNARRIX_BENCHMARKS=OFF)
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target platform_tests playback_tests service_tests desktop_tests
	@ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L 'platform|playback|service|desktop'

# Windows x64 programs and QXL_ADV.dll, cross-compiled with the real Windows headers, in
# $(WINDOWS_BUILD)/bin; the helpers of the Wine checks in $(WINDOWS_BUILD)/tests.
windows: setup
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The zip a user unpacks: the Windows program folder with its read-me.
DIST_ZIP = dist/Narrix-windows-x64.zip
dist: windows
	@cmake --build $(WINDOWS_BUILD) --target narrix_dist

test-windows: build dist
	@tests/windows/run-wine-checks $(BUILD) $(WINDOWS_BUILD) $(DIST_ZIP)

# The spoken sample: a number, a sum of money and a percentage ("$$" is one dollar sign).
SAMPLE_TEXT = The store has 3 coats on sale for $$49.99, which is 25% less than last week.
VOICE_MODEL = $(BUILD)/bin/models/en_US-hfc_male-medium.onnx

run: build
	@mkdir -p $(OUT)
	@$(BUILD)/bin/narrix-say --test-tone $(OUT)/tone.wav
	@if [ -f $(VOICE_MODEL) ]; then \
	    $(BUILD)/bin/narrix-say -o $(OUT)/sample.wav -- '$(SAMPLE_TEXT)' && \
	    if ls /dev/snd/pcmC*p >/dev/null 2>&1; then \
	        echo "run: speaking the sample sentence on the sound device"; \
	        $(BUILD)/bin/narrix-say --play -- '$(SAMPLE_TEXT)'; \
	    else \
	        echo "run: no sound device here, so the sample was not played (listen to $(OUT)/sample.wav)"; \
	    fi; \
	    echo "run: a scene of Narrix on the simulated desktop:"; \
	    $(BUILD)/bin/narrix-demo $(OUT)/scene.wav; \
	else \
	    echo "run: the default voice is not built yet ($(VOICE_MODEL)); no out/sample.wav."; \
	    echo "run: what the engine makes of the sample sentence:"; \
	    echo '  text:       $(SAMPLE_TEXT)'; \
	    printf '  normalized: '; $(BUILD)/bin/narrix-say --normalize -- '$(SAMPLE_TEXT)'; \
	    printf '  phonemes:   '; $(BUILD)/bin/narrix-say --phonemes -- '$(SAMPLE_TEXT)'; \
	fi

bench: build
	@$(BUILD)/bench/startup_bench
	@$(BUILD)/bench/speech_bench
	@$(BUILD)/bench/service_bench
	@$(BUILD)/bench/desktop_bench
	@$(BUILD)/bench/tool_bench
	@$(BUILD)/bench/platform_bench

# How intelligible the voice in the program folder is: an offline recognizer's word error rate
# on 30 sentences spoken by narrix-say (at most 20 %).
voice-check: build
	@tools/voice-check/voice_check.py --say $(BUILD)/bin/narrix-say

# The same recognizer on 70 sentences of everyday written text (numbers, dates, times, money,
# ordinals, phone numbers, addresses, abbreviations, quoted words, identifiers): Narrix beside
# flite's rms and kal16 voices in one run, each file scored at six small delays and averaged.
# VOICE_SENTENCES=tools/voice-check/everyday-held-out-sentences.txt measures 48 others.
VOICE_DELAYS = 1,5,11,17,23,29
VOICE_SENTENCES ?= tools/voice-check/everyday-sentences.txt
voice-compare: build
	@tools/voice-check/voice_check.py --say $(BUILD)/bin/narrix-say --flite rms --flite kal16 \
	    --sentences $(VOICE_SENTENCES) --delays $(VOICE_DELAYS) --max 100

# The same recognizer on voice-check's sentences spoken at the speech rates of 60, 100 and 175 %,
# beside espeak-ng at 350 words a minute (-s 350) and at 270, which measures the pace of 175 %,
# in one run over six delays; each line gives the word error rate and the pace.
voice-rates: build
	@tools/voice-check/voice_check.py --say $(BUILD)/bin/narrix-say --speed 60 --speed 100 \
	    --speed 175 --espeak 270 --espeak 350 --delays $(VOICE_DELAYS) --max 100

# Each fuzz target for FUZZ_SECONDS seconds from its seeds; fails on a crash or sanitizer report.
FUZZERS = voice_configuration dictionary text registry_file
fuzz: setup
	@CXX=clang++-14 $(call configure,$(FUZZ_BUILD),-DNARRIX_FUZZ=ON -DNARRIX_TESTS=OFF -DNARRIX_BENCHMARKS=OFF)
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target narrix_fuzzers
	@for f in $(FUZZERS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$f $(FUZZ_BUILD)/artifacts/$$f; \
	    echo "fuzz: $$f for $(FUZZ_SECONDS) s"; \
	    if ! $(FUZZ_BUILD)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$f/ $(FUZZ_BUILD)/corpus/$$f \
	        tests/fuzz/seeds/$$f >$(FUZZ_BUILD)/fuzz_$$f.log 2>&1; then \
	        tail -n 40 $(FUZZ_BUILD)/fuzz_$$f.log; \
	        echo "fuzz: $$f failed (log: $(FUZZ_BUILD)/fuzz_$$f.log)"; exit 1; \
	    fi; \
	    grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)" $(FUZZ_BUILD)/fuzz_$$f.log; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD) $(FUZZ_BUILD) $(OUT) dist
