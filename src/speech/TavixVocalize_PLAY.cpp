// Audio playback on the default wave-out device. The whole utterance goes to the device as one
// buffer; the calling thread then polls the buffer's done flag and the pause and stop requests
// every 10 ms.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"
#include "win32.h"

namespace {

constexpr DWORD kTavixPollMilliseconds = 10;

// Both flags are shared by every caller and keep their value between utterances. Playback reads
// them but doesn't clear them, so a stop request makes later calls return at once until
// TavixVocalizeResetPlaybackStop runs.
LONG PausePlayback = 0;
LONG StopPlayback = 0;

// A compare-exchange with 0 and 0 reads the flag without changing it.
bool TavixPlaybackFlagSet(LONG volatile* flag) {
    return InterlockedCompareExchange(flag, 0, 0) != 0;
}

// The device sets the done flag from its own thread while we poll, so every poll reads the
// flag afresh, with the same interlocked read.
bool TavixHeaderDone(WAVEHDR& header) {
    const LONG flags =
        InterlockedCompareExchange(reinterpret_cast<LONG volatile*>(&header.dwFlags), 0, 0);
    return (static_cast<DWORD>(flags) & WHDR_DONE) != 0;
}

}  // namespace

void TavixVocalizeRequestPlaybackPause() { InterlockedExchange(&PausePlayback, 1); }

void TavixVocalizeTogglePlaybackPause() {
    for (;;) {
        const LONG seen = InterlockedCompareExchange(&PausePlayback, 0, 0);
        const LONG flipped = seen == 0 ? 1 : 0;
        // The flip is stored only if the flag still holds the value just read. If this thread saw
        // 0 and another sets 1 first, the exchange returns 1, not 0, and the next pass flips that
        // 1 back to 0, so neither change is lost.
        if (InterlockedCompareExchange(&PausePlayback, flipped, seen) == seen) return;
    }
}

void TavixVocalizeResetPlaybackPause() { InterlockedExchange(&PausePlayback, 0); }
void TavixVocalizeRequestStopPlayback() { InterlockedExchange(&StopPlayback, 1); }
void TavixVocalizeResetPlaybackStop() { InterlockedExchange(&StopPlayback, 0); }

bool TavixVocalizePlaybackPauseRequested() { return TavixPlaybackFlagSet(&PausePlayback); }

namespace {

// Plays `count` 16-bit samples from `pcm` as the device steps of the playback describe.
bool TavixPlayPCM(const int16_t* pcm, std::size_t count, int32_t sample_rate);

}  // namespace

bool TavixVocalizePlaySamples(const std::vector<float>& samples, int32_t sample_rate) {
    if (TavixPlaybackFlagSet(&StopPlayback)) return false;
    if (samples.empty()) return TavixReportFailure("no audio samples to play.");
    std::vector<int16_t> pcm;
    try {
        pcm.resize(samples.size());
    } catch (const std::bad_alloc&) {
        return TavixReportFailure("not enough memory to play ", samples.size(), " samples.");
    }
    std::transform(samples.begin(), samples.end(), pcm.begin(), TavixSampleToPCM16);
    return TavixPlayPCM(pcm.data(), pcm.size(), sample_rate);
}

bool TavixVocalizePlaySamples(std::vector<float>&& samples, int32_t sample_rate) {
    std::vector<float> utterance = std::move(samples);  // released when played
    if (TavixPlaybackFlagSet(&StopPlayback)) return false;
    if (utterance.empty()) return TavixReportFailure("no audio samples to play.");
    // Each 16-bit value takes half the room of the float it comes from: written from the front,
    // none lands on a float not yet read.
    auto* bytes = reinterpret_cast<unsigned char*>(utterance.data());
    for (std::size_t i = 0; i < utterance.size(); ++i) {
        const int16_t value = TavixSampleToPCM16(utterance[i]);
        std::memcpy(bytes + i * sizeof(int16_t), &value, sizeof value);
    }
    return TavixPlayPCM(reinterpret_cast<const int16_t*>(bytes), utterance.size(), sample_rate);
}

namespace {

bool TavixPlayPCM(const int16_t* pcm, std::size_t count, int32_t sample_rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = static_cast<DWORD>(sample_rate);
    format.nAvgBytesPerSec = 2 * static_cast<DWORD>(sample_rate);
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        return TavixReportFailure("waveOutOpen failed.");
    }

    WAVEHDR header = {};
    header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(pcm));
    header.dwBufferLength = static_cast<DWORD>(count * sizeof(int16_t));
    if (waveOutPrepareHeader(device, &header, sizeof(header)) != MMSYSERR_NOERROR) {
        waveOutClose(device);
        return false;
    }
    if (TavixPlaybackFlagSet(&StopPlayback)) {
        waveOutUnprepareHeader(device, &header, sizeof(header));
        waveOutClose(device);
        return false;
    }
    if (waveOutWrite(device, &header, sizeof(header)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(device, &header, sizeof(header));
        waveOutClose(device);
        return false;
    }

    bool played = false;
    bool paused = false;
    for (;;) {
        if (TavixHeaderDone(header)) {
            played = true;
            break;
        }
        if (TavixPlaybackFlagSet(&StopPlayback)) {
            OutputDebugStringW(TEXT("TavixVocalize: Cancel playback\n"));
            waveOutReset(device);
            break;
        }
        const bool pause_requested = TavixPlaybackFlagSet(&PausePlayback);
        if (pause_requested != paused) {
            const MMRESULT result = pause_requested ? waveOutPause(device) : waveOutRestart(device);
            if (result != MMSYSERR_NOERROR) {
                OutputDebugStringW(TEXT("TavixVocalize: Pause/Resume failed\n"));
                waveOutReset(device);
                break;
            }
            OutputDebugStringW(pause_requested ? TEXT("TavixVocalize: PAUSED\n")
                                               : TEXT("TavixVocalize: RESUMED\n"));
            paused = pause_requested;
        }
        Sleep(kTavixPollMilliseconds);
    }
    waveOutUnprepareHeader(device, &header, sizeof(header));
    waveOutClose(device);
    return played;
}

}  // namespace
