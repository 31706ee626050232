// The wave-out device that NARRIX_AUDIO names: ALSA's default device (or silence at the real rate
// when none opens), a named ALSA device, the null device, or the null device recording into a WAV
// file.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "WaveOutDevice.h"

namespace {

void ReportSettingOnce(const char* setting) {
    static std::once_flag reported;
    std::call_once(reported, [&] {
        std::fprintf(stderr,
                     "narrix layer: NARRIX_AUDIO=%s is not alsa, alsa:NAME, null or wav:PATH\n",
                     setting);
    });
}

}  // namespace

namespace NarrixLayer {

MMRESULT OpenConfiguredDevice(const WAVEFORMATEX& format, std::unique_ptr<NarrixWaveOut>& device) {
    const char* variable = std::getenv("NARRIX_AUDIO");
    const std::string setting = variable != nullptr ? variable : "";
    if (setting.empty() || setting == "alsa") {
        if (OpenAlsaDevice("default", format, device) != MMSYSERR_NOERROR) {
            static std::once_flag noted;
            std::call_once(noted, [] {
                std::fprintf(stderr, "narrix layer: no ALSA device opens; playing silently\n");
            });
            device = OpenClockDevice(format);
        }
        return MMSYSERR_NOERROR;
    }
    if (setting.rfind("alsa:", 0) == 0 && setting.size() > 5) {
        return OpenAlsaDevice(setting.substr(5), format, device);
    }
    if (setting == "null") {
        device = OpenClockDevice(format);
        return MMSYSERR_NOERROR;
    }
    if (setting.rfind("wav:", 0) == 0 && setting.size() > 4) {
        device = OpenClockDevice(format, WavFileRecorder(setting.substr(4), format));
        return MMSYSERR_NOERROR;
    }
    ReportSettingOnce(setting.c_str());
    return MMSYSERR_NODRIVER;
}

}  // namespace NarrixLayer
