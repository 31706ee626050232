// Audio playback on the default wave-out device.
//
// STUB: stands in until playback on the platform layer is built. The requests are kept; no
// device exists, so nothing plays.
#include <atomic>
#include <iostream>

#include "TavixVocalize.h"

namespace {
std::atomic<int32_t> PausePlayback{0};
std::atomic<int32_t> StopPlayback{0};
}  // namespace

void TavixVocalizeRequestPlaybackPause() { PausePlayback.store(1); }
void TavixVocalizeTogglePlaybackPause() { PausePlayback.fetch_xor(1); }
void TavixVocalizeResetPlaybackPause() { PausePlayback.store(0); }
void TavixVocalizeRequestStopPlayback() { StopPlayback.store(1); }
void TavixVocalizeResetPlaybackStop() { StopPlayback.store(0); }

bool TavixVocalizePlaySamples(const std::vector<float>& samples, int32_t) {
    if (StopPlayback.load() != 0) return false;
    if (samples.empty()) {
        std::cerr << "TavixVocalizer: no audio samples to play." << std::endl;
        return false;
    }
    std::cerr << "TavixVocalizer: waveOutOpen failed." << std::endl;
    return false;
}
