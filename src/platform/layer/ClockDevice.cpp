// The null and capture devices: buffers are consumed by the clock, at the format's frame rate
// (or at once), with pause, restart and reset acting on the play position.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "WaveOutDevice.h"

namespace {

using NarrixTest::AudioEvent;
using NarrixTest::Clock;
using NarrixTest::Pace;

// Plays queued buffers against the clock instead of hardware. Callers and the worker thread both
// settle the queue through Advance, so a buffer completes at whichever comes first, a call or the
// thread's wake-up. All state after construction is guarded by mutex_, and the private helpers
// expect it to be held.
class ClockDevice : public NarrixWaveOut {
public:
    ClockDevice(const WAVEFORMATEX& format, const NarrixLayer::ClockDeviceOptions& options)
        : format_(format), options_(options), resumed_at_(Clock::now()) {
        Record(AudioEvent::Kind::Open, resumed_at_, 0);
        if (!options_.wav_path.empty()) NarrixLayer::StartWav(options_.wav_path, format_);
        // The thread starts last because Run uses the mutex, queue and clock fields at once; the
        // Open event above needs no lock for the same reason.
        thread_ = std::thread([this] { Run(); });
    }
    ~ClockDevice() override {
        // An explicit Close has already joined the thread, so closing happens once. A second Close
        // would join a thread that is no longer joinable, which throws.
        if (thread_.joinable()) Close();
    }

    void Enqueue(WAVEHDR* header) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Advance(now);
        if (queue_.empty()) resumed_at_ = now;  // an idle device starts on the new buffer
        // A trailing partial frame is dropped: with 4-byte frames, 1002 bytes count as 250 frames,
        // and 1000 bytes are recorded.
        const uint64_t frames = header->dwBufferLength / format_.nBlockAlign;
        queue_.push_back({header, queued_end_, queued_end_ + frames});
        queued_end_ += frames;
        if (options_.capture_session) {
            NarrixLayer::RecordCaptureWrite(*options_.capture_session, header->lpData,
                                            frames * format_.nBlockAlign);
        }
        Record(AudioEvent::Kind::Write, now, Position(now));
        // The thread may be waiting without a deadline; at the instant pace this wake-up is what
        // completes the new buffer.
        changed_.notify_all();
    }

    void Pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused_) return;
        const Clock::time_point now = Clock::now();
        Advance(now);
        // The position is taken before paused_ is set, since Position returns position_at_resume_
        // unchanged for a paused device.
        position_at_resume_ = Position(now);
        paused_ = true;
        Record(AudioEvent::Kind::Pause, now, position_at_resume_);
        changed_.notify_all();
    }

    void Restart() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!paused_) return;
        paused_ = false;
        // Moving the base moment here keeps the paused time out of the play position.
        resumed_at_ = Clock::now();
        Record(AudioEvent::Kind::Restart, resumed_at_, position_at_resume_);
        changed_.notify_all();
    }

    void Reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Advance(now);
        const uint64_t position = Position(now);
        // After Advance the front buffer is at most partly played. Its played frames are copied
        // before the header is marked done, while the queue still holds it.
        if (!queue_.empty()) AppendToWav(queue_.front().start, position);
        Record(AudioEvent::Kind::Reset, now, position);
        for (const Queued& queued : queue_) NarrixLayer::MarkHeaderDone(queued.header);
        queue_.clear();
        // The frame count falls back to what was played: with 1000 frames queued and a reset at
        // 300, the next buffer starts at frame 300. A paused device stays paused.
        queued_end_ = position_at_resume_ = position;
        resumed_at_ = now;
        changed_.notify_all();
    }

    bool HasQueued() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Settling the queue first makes the answer independent of whether the thread has woken
        // yet.
        Advance(Clock::now());
        return !queue_.empty();
    }

    void Close() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        // The lock is released before joining because Run must reacquire the mutex to see closing_
        // and leave its loop.
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Record(AudioEvent::Kind::Close, now, Position(now));
        if (!options_.wav_path.empty()) NarrixLayer::FinishWav(options_.wav_path);
    }

private:
    struct Queued {
        WAVEHDR* header;
        uint64_t start, end;  // frames since the device opened
    };

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!closing_) {
            Advance(Clock::now());
            if (!queue_.empty() && !paused_ && options_.pace == Pace::RealTime) {
                // Sleeps until the front buffer ends, but a notification cuts the wait short, so
                // that a pause, reset or close makes the loop choose its wait again.
                changed_.wait_until(lock, TimeOf(queue_.front().end));
            } else {
                changed_.wait(lock);
            }
        }
    }

    // Frames played by now: the play position stops at the end of the queued data.
    uint64_t Position(Clock::time_point now) const {
        if (options_.pace == Pace::Instant) return queued_end_;
        if (paused_ || queue_.empty()) return position_at_resume_;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - resumed_at_);
        // The product needs 128 bits: at 44100 frames a second, nanoseconds times rate would
        // overflow 64 bits after less than five days of unbroken play.
        const unsigned __int128 frames =
            static_cast<unsigned __int128>(elapsed.count()) * format_.nSamplesPerSec / 1000000000u;
        const uint64_t position = position_at_resume_ + static_cast<uint64_t>(frames);
        return position < queued_end_ ? position : queued_end_;
    }

    // The moment the play position reaches frame (rounded up), while playing.
    Clock::time_point TimeOf(uint64_t frame) const {
        const unsigned __int128 frames = frame - position_at_resume_;
        const unsigned __int128 rate = format_.nSamplesPerSec;
        // Rounding up makes Position reach the frame at this moment. At 44100 Hz frame 1 falls at
        // 22676 ns, which Position turns back into 1; 22675 ns would give 0 and the thread would
        // wake too early.
        const auto nanoseconds = static_cast<int64_t>((frames * 1000000000u + rate - 1) / rate);
        return resumed_at_ + std::chrono::nanoseconds(nanoseconds);
    }

    // Completes every buffer played by now, each at the moment it ended.
    void Advance(Clock::time_point now) {
        const uint64_t position = Position(now);
        while (!queue_.empty() && queue_.front().end <= position) {
            const Queued done = queue_.front();
            // A playing buffer is stamped with its calculated end, not the later moment the thread
            // noticed it. Instant or paused devices have no such moment, so now is used.
            const Clock::time_point ended =
                options_.pace == Pace::Instant || paused_ ? now : TimeOf(done.end);
            // The samples are read through the front entry, so this comes before the pop and
            // before the header is marked done.
            AppendToWav(done.start, done.end);
            Record(AudioEvent::Kind::Done, ended, done.end);
            queue_.pop_front();
            NarrixLayer::MarkHeaderDone(done.header);
            if (queue_.empty()) {
                // The base moves only when the queue drains; while buffers follow each other, one
                // base serves them all and rounding does not add up.
                position_at_resume_ = done.end;
                resumed_at_ = ended;
            }
        }
    }

    // The played frames [start, end) of the front buffer.
    void AppendToWav(uint64_t start, uint64_t end) {
        if (options_.wav_path.empty() || queue_.empty() || end <= start) return;
        const Queued& front = queue_.front();
        const auto* data = reinterpret_cast<const uint8_t*>(front.header->lpData) +
                           (start - front.start) * format_.nBlockAlign;
        NarrixLayer::AppendPlayedToWav(options_.wav_path, format_, data, end - start);
    }

    void Record(AudioEvent::Kind kind, Clock::time_point time, uint64_t frames) {
        if (options_.capture_session) {
            NarrixLayer::RecordCaptureEvent(*options_.capture_session, {kind, time, frames});
        }
    }

    const WAVEFORMATEX format_;
    const NarrixLayer::ClockDeviceOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    // The frame after the last queued one, and the upper limit of the play position.
    uint64_t queued_end_ = 0;
    // Together with resumed_at_ this is the base of the clock: the position was this many frames
    // at that moment. With an empty queue it equals queued_end_.
    uint64_t position_at_resume_ = 0;
    Clock::time_point resumed_at_;
    bool paused_ = false;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace

namespace NarrixLayer {

std::unique_ptr<NarrixWaveOut> OpenClockDevice(const WAVEFORMATEX& format,
                                               const ClockDeviceOptions& options) {
    return std::make_unique<ClockDevice>(format, options);
}

}  // namespace NarrixLayer
