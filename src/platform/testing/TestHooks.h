// The layer's test-side interface: lets a test read back debug output and what the audio device
// played, hold a thread at a chosen point, make the device fail, and move the program file.
// Only tests and benchmarks include this header and link its library; the program never does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32.h"

namespace NarrixTest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---------------------------------------------------------------------------------------------
// Debug output. While capturing, every OutputDebugStringW message is kept as one UTF-8 string,
// exactly as passed (line feeds included), besides going to the configured sink.

void StartDebugCapture();  // empties the record and begins capturing
void StopDebugCapture();
std::vector<std::string> DebugMessages();
std::size_t CountDebugMessages(const std::string& message);
// Waits until the message has been captured at least count times; false on time-out.
bool WaitForDebugMessage(const std::string& message, std::size_t count, milliseconds timeout);
// Waits until the condition holds for the captured messages; false on time-out.
bool WaitForDebugMessages(const std::function<bool(const std::vector<std::string>&)>& condition,
                          milliseconds timeout);

// Holds: the first thread that outputs the message afterwards stops inside OutputDebugStringW
// (after the message was captured) until the hold is released. A hold catches one thread once.
void HoldAtDebugMessage(const std::string& message);
bool WaitUntilHeldAtDebugMessage(const std::string& message, milliseconds timeout);
void ReleaseDebugMessage(const std::string& message);  // also disarms a hold not yet reached

// ---------------------------------------------------------------------------------------------
// Audio. The capture device replaces the device NARRIX_AUDIO names for every later waveOutOpen.
// It consumes samples like the null device (at the real rate, or at once with Pace::Instant)
// and records each open device as a session.

enum class Pace { RealTime, Instant };
void UseCaptureDevice(Pace pace = Pace::RealTime);  // also empties the record
void UseConfiguredDevice();

struct AudioEvent {
    enum class Kind { Open, Write, Pause, Restart, Reset, Done, Close };
    Kind kind;
    Clock::time_point time;
    uint64_t frames_played;  // frames of the session played when the event happened
};

struct AudioSession {
    WAVEFORMATEX format{};
    std::vector<uint8_t> written;  // every byte handed to the device, in order
    std::vector<AudioEvent> events;

    bool Has(AudioEvent::Kind kind) const;
    std::size_t Count(AudioEvent::Kind kind) const;
    std::optional<AudioEvent> First(AudioEvent::Kind kind) const;
    bool Closed() const { return Has(AudioEvent::Kind::Close); }
    uint64_t FramesWritten() const;
    uint64_t FramesPlayed() const;  // as of the last event
    // The 16-bit samples written (a 16-bit format is assumed).
    std::vector<int16_t> Samples() const;
};

std::vector<AudioSession> AudioSessions();
// Waits until the condition holds for the recorded sessions; false on time-out.
bool WaitForAudio(const std::function<bool(const std::vector<AudioSession>&)>& condition,
                  milliseconds timeout);

// Failure on demand: the named wave-out call returns result (not MMSYSERR_NOERROR) without
// acting, on every device, until cleared.
enum class WaveOutCall { Open, PrepareHeader, Write, Pause, Restart };
void FailWaveOut(WaveOutCall call, MMRESULT result);
void ClearWaveOutFailures();

// Holds the next thread that returns from waveOutWrite (after the buffer was queued), until
// released.
void HoldAfterWaveOutWrite();
bool WaitUntilHeldAfterWaveOutWrite(milliseconds timeout);
void ReleaseWaveOutWrite();

// ---------------------------------------------------------------------------------------------
// The program file that GetModuleFileNameW reports (UTF-8); an empty path restores the real one.
void SetModuleFileName(const std::string& path);

}  // namespace NarrixTest
