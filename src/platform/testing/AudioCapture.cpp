// The test side of audio: the capture record, the capture devices, and failures and holds on
// demand. While the test side is installed every device is opened through TestDevice, which
// refuses the calls a test asked to fail and holds a thread after a write.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "../layer/machinery/WaveOutDevice.h"
#include "TestSide.h"

namespace {

using NarrixLayer::DeviceEvent;
using NarrixTest::AudioEvent;
using NarrixTest::AudioSession;
using NarrixTest::WaveOutCall;

// Decides which device an open gives while the test side is installed, and keeps what that device
// was given. OpenWaveOut copies the settings, builds the device and wraps it in a TestDevice; a
// SessionRecorder then appends events and bytes to its entry in Sessions and wakes WaitForAudio.
// CaptureLock guards the settings, the sessions and the failures. A changed device choice affects
// later opens only, while failures are looked up at each call and so also reach devices already
// open.
std::mutex CaptureLock;
std::condition_variable CaptureChanged;
// Empty means the configured device is opened instead of a capture device.
std::optional<NarrixTest::Pace> CaptureDevicePace;
bool RecordingConfigured = false;  // the configured device, with what it was given recorded
std::vector<AudioSession> Sessions;
std::size_t FirstSessionId = 0;  // ids of sessions dropped by a fresh start stay unused
std::map<WaveOutCall, MMRESULT> Failures;

// Call with CaptureLock held and drop the pointer before releasing it, since a new session can
// move the vector's elements. After three sessions were dropped FirstSessionId is 3: ids 0 to 2
// give nullptr and id 3 is Sessions[0].
AudioSession* FindSession(std::size_t id) {
    if (id < FirstSessionId || id - FirstSessionId >= Sessions.size()) return nullptr;
    return &Sessions[id - FirstSessionId];
}

// Takes CaptureLock itself, so it must not be called with the lock held. The entry is not used up:
// the call keeps failing until the failures are cleared or the entry is overwritten.
MMRESULT Refusal(WaveOutCall call) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    const auto found = Failures.find(call);
    return found == Failures.end() ? MMSYSERR_NOERROR : found->second;
}

AudioEvent::Kind KindOf(DeviceEvent event) {
    switch (event) {
        case DeviceEvent::Open:
            return AudioEvent::Kind::Open;
        case DeviceEvent::Write:
            return AudioEvent::Kind::Write;
        case DeviceEvent::Pause:
            return AudioEvent::Kind::Pause;
        case DeviceEvent::Restart:
            return AudioEvent::Kind::Restart;
        case DeviceEvent::Reset:
            return AudioEvent::Kind::Reset;
        case DeviceEvent::Done:
            return AudioEvent::Kind::Done;
        case DeviceEvent::Close:
            break;
    }
    return AudioEvent::Kind::Close;
}

// Records one device's session.
class SessionRecorder : public NarrixLayer::DeviceObserver {
public:
    explicit SessionRecorder(const WAVEFORMATEX& format) {
        std::lock_guard<std::mutex> lock(CaptureLock);
        Sessions.emplace_back();
        Sessions.back().format = format;
        // Counted across fresh starts: with three sessions dropped, the first new one gets 3 + 1 -
        // 1 = 3, so an older recorder can never write into it.
        id_ = FirstSessionId + Sessions.size() - 1;
    }

    void Event(DeviceEvent event, NarrixLayer::DeviceClock::time_point time,
               uint64_t frames_played) override {
        {
            std::lock_guard<std::mutex> lock(CaptureLock);
            AudioSession* session = FindSession(id_);
            // A fresh start dropped this session while its device was still open; what the device
            // reports from then on is discarded.
            if (session == nullptr) return;
            session->events.push_back({KindOf(event), time, frames_played});
        }
        // Notified after the lock is released, so a woken waiter can take it at once.
        CaptureChanged.notify_all();
    }

    void Written(const void* data, std::size_t bytes) override {
        {
            std::lock_guard<std::mutex> lock(CaptureLock);
            AudioSession* session = FindSession(id_);
            if (session == nullptr) return;
            const auto* first = static_cast<const uint8_t*>(data);
            // The bytes are copied, because the caller may refill its buffer once the header is
            // done.
            session->written.insert(session->written.end(), first, first + bytes);
        }
        CaptureChanged.notify_all();
    }

private:
    std::size_t id_ = 0;
};

// Consumes every buffer the moment it is queued.
class InstantDevice : public NarrixWaveOut {
public:
    InstantDevice(const WAVEFORMATEX& format, std::shared_ptr<SessionRecorder> recorder)
        : format_(format), recorder_(std::move(recorder)) {
        // No lock is needed yet, as no other thread can reach the object; played_ is already 0
        // because members are initialised before this body runs.
        Record(DeviceEvent::Open);
    }

    MMRESULT Enqueue(WAVEHDR* header) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whole frames only: 10 bytes at a block size of 4 count as 2 frames, and 8 bytes are
        // recorded.
        const uint64_t frames = header->dwBufferLength / format_.nBlockAlign;
        recorder_->Written(header->lpData, frames * format_.nBlockAlign);
        Record(DeviceEvent::Write);
        // Raised between the two events, so a first buffer of 100 frames shows 0 at Write and 100
        // at Done.
        played_ += frames;
        Record(DeviceEvent::Done);
        // Last, so a caller that sees the done flag finds the bytes and both events already
        // recorded.
        NarrixLayer::MarkHeaderDone(header);
        return MMSYSERR_NOERROR;
    }
    MMRESULT Pause() override { return Note(DeviceEvent::Pause); }
    MMRESULT Restart() override { return Note(DeviceEvent::Restart); }
    void Reset() override { Note(DeviceEvent::Reset); }
    // Each buffer is finished inside Enqueue, so waveOutClose never gets STILLPLAYING from this
    // device.
    bool HasQueued() override { return false; }
    void Close() override { Note(DeviceEvent::Close); }

private:
    MMRESULT Note(DeviceEvent event) {
        std::lock_guard<std::mutex> lock(mutex_);
        Record(event);
        return MMSYSERR_NOERROR;
    }
    // Runs under mutex_ except in the constructor, which keeps played_ and the order of events
    // consistent. CaptureLock is taken inside mutex_, never the other way round.
    void Record(DeviceEvent event) {
        recorder_->Event(event, NarrixLayer::DeviceClock::now(), played_);
    }

    const WAVEFORMATEX format_;
    const std::shared_ptr<SessionRecorder> recorder_;
    std::mutex mutex_;
    uint64_t played_ = 0;
};

// Any device, with the refusals and the hold a test asked for.
class TestDevice : public NarrixWaveOut {
public:
    TestDevice(std::unique_ptr<NarrixWaveOut> device, std::shared_ptr<SessionRecorder> recorder)
        : device_(std::move(device)), recorder_(std::move(recorder)) {
        Note(DeviceEvent::Open);
    }

    MMRESULT Prepare(WAVEHDR* header) override {
        if (const MMRESULT refused = Refusal(WaveOutCall::PrepareHeader)) return refused;
        return device_->Prepare(header);
    }
    MMRESULT Enqueue(WAVEHDR* header) override {
        // A refused write returns before the device, the record and the hold, so a thread is held
        // only after a write that reached the device.
        if (const MMRESULT refused = Refusal(WaveOutCall::Write)) return refused;
        const MMRESULT result = device_->Enqueue(header);
        if (recorder_ != nullptr && result == MMSYSERR_NOERROR) {
            // The full buffer length is recorded here, without rounding down to whole frames.
            recorder_->Written(header->lpData, header->dwBufferLength);
            Note(DeviceEvent::Write);
        }
        // The device already has the buffer, so it may play and complete it while the writing
        // thread is held. A write the device itself refused passes here too.
        NarrixTestSide::PassHoldPoint("wave:write");
        return result;
    }
    MMRESULT Pause() override {
        if (const MMRESULT refused = Refusal(WaveOutCall::Pause)) return refused;
        return device_->Pause();
    }
    MMRESULT Restart() override {
        if (const MMRESULT refused = Refusal(WaveOutCall::Restart)) return refused;
        return device_->Restart();
    }
    // Passed on without a refusal or an event; for a recorded configured device only Open, Write
    // and Close are noted.
    void Reset() override { device_->Reset(); }
    bool HasQueued() override { return device_->HasQueued(); }
    void Close() override {
        device_->Close();
        Note(DeviceEvent::Close);
    }

private:
    // The recorded configured device knows its writes, not when they were played.
    void Note(DeviceEvent event) {
        // The frame count is 0 here, so FramesPlayed stays 0 for such a session.
        if (recorder_ != nullptr) recorder_->Event(event, NarrixLayer::DeviceClock::now(), 0);
    }

    const std::unique_ptr<NarrixWaveOut> device_;
    // Null unless the configured device is being recorded. The capture devices hold a recorder of
    // their own, and a second one here would record each write twice.
    const std::shared_ptr<SessionRecorder> recorder_;
};

}  // namespace

namespace NarrixTestSide {

MMRESULT OpenWaveOut(const WAVEFORMATEX& format, std::unique_ptr<NarrixWaveOut>& device) {
    if (const MMRESULT refused = Refusal(WaveOutCall::Open)) return refused;
    std::optional<NarrixTest::Pace> pace;
    bool recording = false;
    {
        // Copied in a short scope because the SessionRecorder constructor locks CaptureLock again,
        // which would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(CaptureLock);
        pace = CaptureDevicePace;
        recording = RecordingConfigured;
    }
    std::unique_ptr<NarrixWaveOut> opened;
    std::shared_ptr<SessionRecorder> recorder;
    if (!pace) {
        if (const MMRESULT failure = NarrixLayer::OpenConfiguredDevice(format, opened)) {
            return failure;
        }
        // Made only after the open succeeded, so a failed open leaves no session behind.
        if (recording) recorder = std::make_shared<SessionRecorder>(format);
    } else if (*pace == NarrixTest::Pace::Instant) {
        opened = std::make_unique<InstantDevice>(format, std::make_shared<SessionRecorder>(format));
    } else {
        opened = NarrixLayer::OpenClockDevice(format, std::make_shared<SessionRecorder>(format));
    }
    device = std::make_unique<TestDevice>(std::move(opened), std::move(recorder));
    return MMSYSERR_NOERROR;
}

}  // namespace NarrixTestSide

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

// The block size is 0 in a session whose format was never filled in; the check avoids dividing by
// it.
uint64_t AudioSession::FramesWritten() const {
    return format.nBlockAlign == 0 ? 0 : written.size() / format.nBlockAlign;
}

// The count only grows within a session, so the last event holds the highest one.
uint64_t AudioSession::FramesPlayed() const {
    return events.empty() ? 0 : events.back().frames_played;
}

// Joins bytes low byte first, whatever the format says, so it suits 16-bit sessions: 0x34 0x12
// becomes 0x1234, and 0xFF 0xFF becomes -1. Stereo stays interleaved and an odd last byte is left
// out.
std::vector<int16_t> AudioSession::Samples() const {
    std::vector<int16_t> samples(written.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(written[2 * i] | (written[2 * i + 1] << 8));
    }
    return samples;
}

void UseCaptureDevice(Pace pace) {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureDevicePace = pace;
    RecordingConfigured = false;
    // Must come before the clear, which would make the size 0 and let old ids be given out again.
    FirstSessionId += Sessions.size();
    Sessions.clear();
}

// Unlike the other two choices this keeps the sessions recorded so far, so a test can still read
// them.
void UseConfiguredDevice() {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureDevicePace.reset();
    RecordingConfigured = false;
}

void RecordConfiguredDevice() {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    CaptureDevicePace.reset();
    RecordingConfigured = true;
    FirstSessionId += Sessions.size();
    Sessions.clear();
}

std::vector<AudioSession> AudioSessions() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return Sessions;
}

bool WaitForAudio(const std::function<bool(const std::vector<AudioSession>&)>& condition,
                  milliseconds timeout) {
    std::unique_lock<std::mutex> lock(CaptureLock);
    // The condition runs with CaptureLock held, so it must use the sessions it is passed; calling
    // AudioSessions from it would deadlock. It is tested before the first wait, and after a
    // timeout its last result is returned.
    return CaptureChanged.wait_for(lock, timeout, [&] { return condition(Sessions); });
}

void FailWaveOut(WaveOutCall call, MMRESULT result) {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    // Replaces an earlier result for the same call; MMSYSERR_NOERROR here makes the call go
    // through again.
    Failures[call] = result;
}

void ClearWaveOutFailures() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Failures.clear();
}

void HoldAfterWaveOutWrite() {
    NarrixTestSide::InstallHooks();
    // The name must match the one TestDevice::Enqueue passes, or no thread ever stops.
    NarrixTestSide::ArmHold("wave:write");
}

bool WaitUntilHeldAfterWaveOutWrite(milliseconds timeout) {
    return NarrixTestSide::WaitUntilHeld("wave:write", timeout);
}

void ReleaseWaveOutWrite() { NarrixTestSide::ReleaseHold("wave:write"); }

}  // namespace NarrixTest
