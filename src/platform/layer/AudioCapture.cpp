// The test side of audio: the capture record, the device choice and failures on demand.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "Internal.h"

namespace {

using NarrixTest::AudioEvent;
using NarrixTest::AudioSession;

// Keeps in memory what the audio output was given, one AudioSession per capture session, and the
// result codes that chosen waveOut calls are to report. The layer begins a session and then
// appends bytes and events under the id it got back; a test picks the pace, copies the sessions or
// waits on them, and sets failures. CaptureLock guards all of this state, and each recorded write
// or event wakes the waiters on CaptureChanged.
std::mutex CaptureLock;
std::condition_variable CaptureChanged;
std::optional<NarrixTest::Pace> CaptureDevicePace;
std::vector<AudioSession> Sessions;
std::size_t FirstSessionId = 0;  // ids of sessions dropped by a fresh start stay unused

// Call with CaptureLock held; the pointer is good only until Sessions grows or is cleared. With
// FirstSessionId 3 and two sessions, ids 3 and 4 give indexes 0 and 1, while 2 and 5 give null.
AudioSession* FindSession(std::size_t id) {
    if (id < FirstSessionId || id - FirstSessionId >= Sessions.size()) return nullptr;
    return &Sessions[id - FirstSessionId];
}
std::map<NarrixTest::WaveOutCall, MMRESULT> Failures;

}  // namespace

namespace NarrixLayer {

// Reading a failure does not use it up: the call keeps failing until its entry is overwritten or
// cleared.
MMRESULT InjectedWaveOutFailure(NarrixTest::WaveOutCall call) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    const auto found = Failures.find(call);
    return found == Failures.end() ? MMSYSERR_NOERROR : found->second;
}

std::optional<NarrixTest::Pace> CapturePace() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return CaptureDevicePace;
}

std::size_t BeginCaptureSession(const WAVEFORMATEX& format) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Sessions.emplace_back();
    Sessions.back().format = format;
    return FirstSessionId + Sessions.size() - 1;
}

void RecordCaptureWrite(std::size_t session, const void* data, std::size_t bytes) {
    {
        std::lock_guard<std::mutex> lock(CaptureLock);
        AudioSession* found = FindSession(session);
        // A device opened before a fresh start may still write under its old id; those bytes are
        // dropped.
        if (found == nullptr) return;
        const auto* first = static_cast<const uint8_t*>(data);
        found->written.insert(found->written.end(), first, first + bytes);
    }
    // Notified after the lock is released, so a woken waiter does not run straight into it.
    CaptureChanged.notify_all();
}

void RecordCaptureEvent(std::size_t session, AudioEvent event) {
    {
        std::lock_guard<std::mutex> lock(CaptureLock);
        AudioSession* found = FindSession(session);
        if (found == nullptr) return;
        found->events.push_back(event);
    }
    CaptureChanged.notify_all();
}

}  // namespace NarrixLayer

namespace NarrixTest {

bool AudioSession::Has(AudioEvent::Kind kind) const { return Count(kind) > 0; }

std::size_t AudioSession::Count(AudioEvent::Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const AudioEvent& event) { return event.kind == kind; }));
}

std::optional<AudioEvent> AudioSession::First(AudioEvent::Kind kind) const {
    for (const AudioEvent& event : events) {
        if (event.kind == kind) return event;
    }
    return std::nullopt;
}

uint64_t AudioSession::FramesWritten() const {
    return format.nBlockAlign == 0 ? 0 : written.size() / format.nBlockAlign;
}

// The count carried by the latest event, not a sum over events.
uint64_t AudioSession::FramesPlayed() const {
    return events.empty() ? 0 : events.back().frames_played;
}

// Joins bytes low first, so 0x34 0x12 becomes 0x1234; channels stay interleaved and an odd last
// byte is left out.
std::vector<int16_t> AudioSession::Samples() const {
    std::vector<int16_t> samples(written.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(written[2 * i] | (written[2 * i + 1] << 8));
    }
    return samples;
}

void UseCaptureDevice(Pace pace) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureDevicePace = pace;
    // Must come before the clear: after sessions 0 and 1 the next id is 2, so a late write to 1
    // cannot land in a new session.
    FirstSessionId += Sessions.size();
    Sessions.clear();
}

void UseConfiguredDevice() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureDevicePace.reset();
}

std::vector<AudioSession> AudioSessions() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return Sessions;
}

// The condition runs with CaptureLock held, so it must use its argument and not call
// AudioSessions, which would lock again.
bool WaitForAudio(const std::function<bool(const std::vector<AudioSession>&)>& condition,
                  milliseconds timeout) {
    std::unique_lock<std::mutex> lock(CaptureLock);
    return CaptureChanged.wait_for(lock, timeout, [&] { return condition(Sessions); });
}

void FailWaveOut(WaveOutCall call, MMRESULT result) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Failures[call] = result;
}

void ClearWaveOutFailures() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Failures.clear();
}

void HoldAfterWaveOutWrite() { NarrixLayer::ArmHold("wave:write"); }

bool WaitUntilHeldAfterWaveOutWrite(milliseconds timeout) {
    return NarrixLayer::WaitUntilHeld("wave:write", timeout);
}

void ReleaseWaveOutWrite() { NarrixLayer::ReleaseHold("wave:write"); }

}  // namespace NarrixTest
