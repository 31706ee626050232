// The wave-out calls: argument checks and header flags over the layer's devices.
#include <cstring>
#include <map>
#include <mutex>

#include "../machinery/Hooks.h"
#include "../machinery/WaveOutDevice.h"

namespace {

// Turns the wave-out calls into checked calls on device objects. waveOutOpen stores the device in
// a map guarded by DevicesLock, and the raw pointer that keys it is the handle. The other calls
// look the handle up there first and hold a shared_ptr while they work, so a close on another
// thread cannot free the device under them. PREPARED and INQUEUE in the header carry a buffer's
// state from prepare through write to unprepare.
constexpr DWORD kCallbackTypeMask = 0x00070000u;
// Of these only WAVE_FORMAT_QUERY is acted on here; the other three are accepted and have no
// effect in waveOutOpen.
constexpr DWORD kKnownOpenFlags =
    WAVE_FORMAT_QUERY | 0x0002u /* allow sync */ | 0x0004u /* mapped */ | 0x0008u /* direct */;

std::mutex DevicesLock;
std::map<NarrixWaveOut*, std::shared_ptr<NarrixWaveOut>> Devices;

// The handle is only compared as a key, never dereferenced, so null or an already closed handle
// yields nullptr. The lock ends here, so a slow device call does not block calls on other devices.
std::shared_ptr<NarrixWaveOut> FindDevice(HWAVEOUT handle) {
    std::lock_guard<std::mutex> lock(DevicesLock);
    const auto found = Devices.find(handle);
    return found == Devices.end() ? nullptr : found->second;
}

// The derived fields must agree: 16-bit stereo at 44100 needs nBlockAlign 2 * 16 / 8 = 4 and
// nAvgBytesPerSec 176400. A format that passes has a block size of at least 1, so devices can
// divide by it.
bool SupportedFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM &&
           (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nSamplesPerSec > 0 && format.nSamplesPerSec <= 768000 &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

bool ValidHeader(const WAVEHDR* header, UINT size) {
    return header != nullptr && size >= sizeof(WAVEHDR) && header->lpData != nullptr;
}

}  // namespace

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT device_id, LPCWAVEFORMATEX format, DWORD_PTR,
                     DWORD_PTR, DWORD flags) {
    if (device_id != WAVE_MAPPER && device_id != 0) return MMSYSERR_BADDEVICEID;
    // Tested before the unknown flags, so a callback type gives NOTSUPPORTED rather than
    // INVALFLAG.
    if ((flags & kCallbackTypeMask) != CALLBACK_NULL) return MMSYSERR_NOTSUPPORTED;
    if ((flags & ~(kCallbackTypeMask | kKnownOpenFlags)) != 0) return MMSYSERR_INVALFLAG;
    if (format == nullptr) return MMSYSERR_INVALPARAM;
    if (!SupportedFormat(*format)) return WAVERR_BADFORMAT;
    // A query ends before the device pointer is looked at, so it may pass null there.
    if ((flags & WAVE_FORMAT_QUERY) != 0) return MMSYSERR_NOERROR;
    if (device == nullptr) return MMSYSERR_INVALPARAM;
    std::unique_ptr<NarrixWaveOut> opened;
    const NarrixLayer::LayerHooks* hooks = NarrixLayer::InstalledHooks();
    const MMRESULT failure = hooks != nullptr && hooks->open_wave_out != nullptr
                                 ? hooks->open_wave_out(*format, opened)
                                 : NarrixLayer::OpenConfiguredDevice(*format, opened);
    if (failure != MMSYSERR_NOERROR) return failure;
    std::lock_guard<std::mutex> lock(DevicesLock);
    *device = opened.get();
    // std::move is only a cast here; both arguments are evaluated before emplace takes ownership,
    // so get() still returns the pointer.
    Devices.emplace(opened.get(), std::move(opened));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT header_size) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, header_size)) return MMSYSERR_INVALPARAM;
    if (const MMRESULT refused = device->Prepare(header)) return refused;
    if ((NarrixLayer::HeaderFlags(header) & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    NarrixLayer::SetHeaderFlags(header, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT header_size) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, header_size)) return MMSYSERR_INVALPARAM;
    // Read once, for both checks and for restoring DONE if the device refuses.
    const DWORD flags = NarrixLayer::HeaderFlags(header);
    if ((flags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
    if ((flags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    // In the queue before the device sees it: its thread may complete the buffer at once.
    NarrixLayer::ClearHeaderFlags(header, WHDR_DONE);
    NarrixLayer::SetHeaderFlags(header, WHDR_INQUEUE);
    if (const MMRESULT refused = device->Enqueue(header)) {
        // Undoes the two changes above: flags 0x3 (DONE and PREPARED) became 0x12 and return to
        // 0x3, so the caller can write the header again.
        NarrixLayer::ClearHeaderFlags(header, WHDR_INQUEUE);
        NarrixLayer::SetHeaderFlags(header, flags & WHDR_DONE);
        return refused;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT handle) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    return device->Pause();
}

MMRESULT waveOutRestart(HWAVEOUT handle) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    return device->Restart();
}

MMRESULT waveOutReset(HWAVEOUT handle) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT header_size) {
    if (FindDevice(handle) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!ValidHeader(header, header_size)) return MMSYSERR_INVALPARAM;
    if ((NarrixLayer::HeaderFlags(header) & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
    // DONE stays as it was, and a header that was never prepared also succeeds.
    NarrixLayer::ClearHeaderFlags(header, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT handle) {
    const std::shared_ptr<NarrixWaveOut> device = FindDevice(handle);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (device->HasQueued()) return WAVERR_STILLPLAYING;
    device->Close();
    // Declared after the device pointer, so the lock is released first and a last reference
    // dropped on return destroys the device outside it.
    std::lock_guard<std::mutex> lock(DevicesLock);
    Devices.erase(handle);
    return MMSYSERR_NOERROR;
}
