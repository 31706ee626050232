// The layer's test-side interface: lets a test read back debug output and what the audio device
// played, hold a thread at a chosen point, make the device fail, move the program file, read
// back the program's faults, and set and read the registry and the clipboard. The desktop
// (windows, keyboard, clock, other programs, failures on demand) is in Desktop.h.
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

// Watches every message from now on, captured or not, for the marker (UTF-8); the number of
// messages that held it. An empty marker ends the watch.
void WatchDebugOutputFor(const std::string& marker);
std::size_t DebugOutputSightings();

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
// The device NARRIX_AUDIO names, with every session's writes recorded (its events are Open,
// Write and Close only); also empties the record.
void RecordConfiguredDevice();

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

// ---------------------------------------------------------------------------------------------
// Faults of the program the layer caught (freeing or writing memory the clipboard owns, ...),
// one line each, recorded from the first call of the test side on (ClearLayerFaults first).
// Tests that drive the program end by expecting none.
std::vector<std::string> LayerFaults();
void ClearLayerFaults();

// ---------------------------------------------------------------------------------------------
// Registry (HKEY_CURRENT_USER). Key paths like u"Software\\Narrix". From the first call of the
// test side on, the registry starts empty in a file of the process's own, removed at exit: no
// test touches the user's registry unless it names that file itself.

struct RegistryData {
    DWORD type = 0;
    std::vector<uint8_t> data;
    bool operator==(const RegistryData&) const = default;
};
RegistryData DwordData(DWORD value);                // REG_DWORD, 4 bytes little-endian
RegistryData TextData(const std::u16string& text);  // REG_SZ with its terminating NUL

// Starts the registry afresh, empty, in the file at path (removed if there).
void UseEmptyRegistry(const std::string& path);
// Starts the registry afresh from the file at path, loaded at the next registry call; an empty
// path stands for the default place (NARRIX_REGISTRY, XDG_CONFIG_HOME or HOME as they are then).
void UseRegistryFile(const std::string& path);
// The file the registry is kept in (loading it if that has not happened yet).
std::string RegistryFile();
// Sets a value of any type and size, creating the keys, and saves the file; false if it cannot.
bool SetRegistryValue(const std::u16string& key, const std::u16string& name,
                      const RegistryData& value);
std::optional<RegistryData> GetRegistryValue(const std::u16string& key, const std::u16string& name);
bool RegistryKeyExists(const std::u16string& key);

// ---------------------------------------------------------------------------------------------
// Clipboard

std::vector<UINT> ClipboardFormats();  // in the order they were put there
DWORD ClipboardSequence();
HWND ClipboardOwner();
bool ClipboardIsOpen();
bool ClipboardListens(HWND window);
// The CF_UNICODETEXT text up to its first NUL; nothing when there is none.
std::optional<std::u16string> ClipboardText();
// The bytes of a format held in global memory; nothing when it is not there.
std::optional<std::vector<uint8_t>> ClipboardBytes(UINT format);
// Replaces the contents as another program does (open, empty, set, close: the listeners are
// posted WM_CLIPBOARDUPDATE), with owner as its window; false while the clipboard is open.
bool PutClipboardText(const std::u16string& text, HWND owner = nullptr);
bool PutClipboardData(const std::vector<std::pair<UINT, std::vector<uint8_t>>>& formats,
                      HWND owner = nullptr);
// Empties and closes the clipboard and forgets its listeners, telling no one.
void ResetClipboard();

// What the layer keeps of global memory: a record of each live block, and of the few handles
// the clipboard freed last (to name the fault when one is used again).
std::size_t GlobalMemoryRecords();
// How many times DragQueryFileW has read a file drop whole.
uint64_t DropReadings();

}  // namespace NarrixTest
