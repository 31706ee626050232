// The devices behind wave-out handles. Each open device runs a thread that consumes the queued
// buffers and sets their done flags as they finish; the calling threads only queue buffers and
// change the device's state.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "../winmm/Winmm.h"

struct NarrixWaveOut {
    virtual ~NarrixWaveOut() = default;
    // The calls a device may refuse return why; the layer changes no header flag on a refusal.
    virtual MMRESULT Prepare(WAVEHDR*) { return MMSYSERR_NOERROR; }
    virtual MMRESULT Enqueue(WAVEHDR* header) = 0;  // the header is already marked in the queue
    virtual MMRESULT Pause() = 0;
    virtual MMRESULT Restart() = 0;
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

using DeviceClock = std::chrono::steady_clock;

enum class DeviceEvent { Open, Write, Pause, Restart, Reset, Done, Close };

// Watches a clock device. Calls come under the device's lock, from any of its threads.
struct DeviceObserver {
    virtual ~DeviceObserver() = default;
    // Each event with the frames played at that moment.
    virtual void Event(DeviceEvent, DeviceClock::time_point, uint64_t /*frames_played*/) {}
    // The bytes of each buffer as it is queued.
    virtual void Written(const void* /*data*/, std::size_t /*bytes*/) {}
    // Frames as they are played (a reset cuts the rest of the buffer).
    virtual void Played(const uint8_t* /*data*/, uint64_t /*frames*/) {}
};

// A device without sound that consumes buffers at the format's frame rate.
std::unique_ptr<NarrixWaveOut> OpenClockDevice(const WAVEFORMATEX& format,
                                               std::shared_ptr<DeviceObserver> observer = nullptr);

// The named ALSA playback device; an MMSYSERR or WAVERR code when it cannot be opened.
MMRESULT OpenAlsaDevice(const std::string& name, const WAVEFORMATEX& format,
                        std::unique_ptr<NarrixWaveOut>& device);

// The device NARRIX_AUDIO names.
MMRESULT OpenConfiguredDevice(const WAVEFORMATEX& format, std::unique_ptr<NarrixWaveOut>& device);

// wav:PATH: appends what the device plays to the process's WAV file at path.
std::shared_ptr<DeviceObserver> WavFileRecorder(const std::string& path,
                                                const WAVEFORMATEX& format);

}  // namespace NarrixLayer
