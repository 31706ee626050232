// What the layer's own sources share; not part of the API the program sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../TestHooks.h"

namespace NarrixLayer {

// UTF-16 to UTF-8 with every unpaired surrogate as U+FFFD.
std::string ToUTF8Lossy(std::u16string_view text);
// UTF-8 to UTF-16; nothing when the input is not valid UTF-8.
std::optional<std::u16string> FromUTF8(std::string_view text);

// A place where a test may hold the thread passing it (see TestHooks.h). Cheap when no hold is
// armed anywhere.
void PassHoldPoint(const std::string& point);
void ArmHold(const std::string& point);
bool WaitUntilHeld(const std::string& point, NarrixTest::milliseconds timeout);
void ReleaseHold(const std::string& point);

// The failure a test asked a wave-out call to return, or MMSYSERR_NOERROR.
MMRESULT InjectedWaveOutFailure(NarrixTest::WaveOutCall call);

// The capture device's settings, when a test chose it for later opens.
std::optional<NarrixTest::Pace> CapturePace();

// Recording of capture sessions. Each function takes the record's lock briefly.
std::size_t BeginCaptureSession(const WAVEFORMATEX& format);
void RecordCaptureWrite(std::size_t session, const void* data, std::size_t bytes);
void RecordCaptureEvent(std::size_t session, NarrixTest::AudioEvent event);

}  // namespace NarrixLayer
