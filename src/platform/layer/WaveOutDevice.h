// The devices behind wave-out handles. Each open device runs a thread that consumes the queued
// buffers and sets their done flags as they finish; the calling threads only queue buffers and
// change the device's state.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Internal.h"
#include "Winmm.h"

struct NarrixWaveOut {
    virtual ~NarrixWaveOut() = default;
    virtual void Enqueue(WAVEHDR* header) = 0;  // the header is already marked in the queue
    virtual void Pause() = 0;
    virtual void Restart() = 0;
    virtual void Reset() = 0;
    virtual bool HasQueued() = 0;
    virtual void Close() = 0;  // ends the device thread; the queue is empty
};

namespace NarrixLayer {

// The header's flags are shared with the device thread: always change them atomically.
inline DWORD HeaderFlags(const WAVEHDR* header) {
    return __atomic_load_n(&header->dwFlags, __ATOMIC_SEQ_CST);
}
inline void SetHeaderFlags(WAVEHDR* header, DWORD bits) {
    __atomic_fetch_or(&header->dwFlags, bits, __ATOMIC_SEQ_CST);
}
inline void ClearHeaderFlags(WAVEHDR* header, DWORD bits) {
    __atomic_fetch_and(&header->dwFlags, ~bits, __ATOMIC_SEQ_CST);
}
// Leaves the queue first, so that a caller who sees the done flag may unprepare at once.
inline void MarkHeaderDone(WAVEHDR* header) {
    ClearHeaderFlags(header, WHDR_INQUEUE);
    SetHeaderFlags(header, WHDR_DONE);
}

// A device without sound that consumes buffers by the clock (or at once). It records into the
// test capture when capture_session is set and appends what it played to the WAV file at
// wav_path when that is not empty.
struct ClockDeviceOptions {
    NarrixTest::Pace pace = NarrixTest::Pace::RealTime;
    std::optional<std::size_t> capture_session;
    std::string wav_path;
};
std::unique_ptr<NarrixWaveOut> OpenClockDevice(const WAVEFORMATEX& format,
                                               const ClockDeviceOptions& options);

// The named ALSA playback device; an MMSYSERR or WAVERR code when it cannot be opened.
MMRESULT OpenAlsaDevice(const std::string& name, const WAVEFORMATEX& format,
                        std::unique_ptr<NarrixWaveOut>& device);

// The process's WAV file of played samples (wav:PATH).
void StartWav(const std::string& path, const WAVEFORMATEX& format);
void AppendPlayedToWav(const std::string& path, const WAVEFORMATEX& format, const uint8_t* data,
                       std::size_t frames);
void FinishWav(const std::string& path);

}  // namespace NarrixLayer
