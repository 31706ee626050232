// The null device: buffers are consumed by the clock, at the format's frame rate, with pause,
// restart and reset acting on the play position. An observer may watch what it writes and plays.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "WaveOutDevice.h"

namespace {

using NarrixLayer::DeviceEvent;
using Clock = NarrixLayer::DeviceClock;

// Plays buffers without any sound hardware, by working out from the clock how far playback has
// come. The play position is position_at_resume_ plus the frames that fit in the time since
// resumed_at_, so pausing, restarting, resetting and running dry all work by setting that pair
// anew. Advance completes what has ended by a given moment; the public calls that depend on the
// position run it first, and the device thread runs it at the end of the front buffer. Queue and
// positions are guarded by mutex_.
class ClockDevice : public NarrixWaveOut {
public:
    ClockDevice(const WAVEFORMATEX& format, std::shared_ptr<NarrixLayer::DeviceObserver> observer)
        : format_(format), observer_(std::move(observer)), resumed_at_(Clock::now()) {
        // Recorded before the thread starts, so Open comes ahead of every other event.
        Record(DeviceEvent::Open, resumed_at_, 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~ClockDevice() override {
        if (thread_.joinable()) Close();
    }

    MMRESULT Enqueue(WAVEHDR* header) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        // Has to precede the test for an empty queue. If the last buffer ended at 1.0 s and this
        // one arrives at 1.2 s, a stale queue would look busy and the new buffer would count as
        // already playing for 0.2 s.
        Advance(now);
        if (queue_.empty()) resumed_at_ = now;  // an idle device starts on the new buffer
        const uint64_t frames = header->dwBufferLength / format_.nBlockAlign;
        queue_.push_back({header, queued_end_, queued_end_ + frames});
        queued_end_ += frames;
        // Passes bytes, and only whole frames: 1001 bytes at 4 bytes a frame are reported as 1000.
        if (observer_) observer_->Written(header->lpData, frames * format_.nBlockAlign);
        Record(DeviceEvent::Write, now, Position(now));
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused_) return MMSYSERR_NOERROR;
        const Clock::time_point now = Clock::now();
        Advance(now);
        // Must be taken before paused_ is set, since Position answers with position_at_resume_
        // itself from then on.
        position_at_resume_ = Position(now);
        paused_ = true;
        Record(DeviceEvent::Pause, now, position_at_resume_);
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Restart() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without this, restarting a playing device would move resumed_at_ but not
        // position_at_resume_, and the play position would jump back.
        if (!paused_) return MMSYSERR_NOERROR;
        paused_ = false;
        resumed_at_ = Clock::now();
        Record(DeviceEvent::Restart, resumed_at_, position_at_resume_);
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    void Reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Advance(now);
        const uint64_t position = Position(now);
        // Advance has reported the finished buffers; this adds the part of the front one that was
        // heard before the reset.
        if (!queue_.empty()) ReportPlayed(queue_.front().start, position);
        Record(DeviceEvent::Reset, now, position);
        for (const Queued& queued : queue_) NarrixLayer::MarkHeaderDone(queued.header);
        queue_.clear();
        // Stopped at frame 3000 with data queued up to 8000, the next buffer starts at 3000.
        queued_end_ = position_at_resume_ = position;
        resumed_at_ = now;
        changed_.notify_all();
    }

    bool HasQueued() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Advance(Clock::now());
        return !queue_.empty();
    }

    void Close() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        // Joined without the lock, which the thread needs to leave its wait. Close is recorded
        // afterwards, so it follows any Done event from the thread.
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Record(DeviceEvent::Close, now, Position(now));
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
            if (!queue_.empty() && !paused_) {
                // A call that changes the queue or pauses wakes the thread early; the loop then
                // works out the end time afresh, so waking too soon does no harm.
                changed_.wait_until(lock, TimeOf(queue_.front().end));
            } else {
                changed_.wait(lock);
            }
        }
    }

    // Frames played by now: the play position stops at the end of the queued data.
    uint64_t Position(Clock::time_point now) const {
        if (paused_ || queue_.empty()) return position_at_resume_;
        // At 44100 frames a second, 10 ms give 10000000 * 44100 / 1000000000 = 441 frames. The
        // product is taken in 128 bits because 64 would overflow after about four days of playing
        // at 48000.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - resumed_at_);
        const unsigned __int128 frames =
            static_cast<unsigned __int128>(elapsed.count()) * format_.nSamplesPerSec / 1000000000u;
        const uint64_t position = position_at_resume_ + static_cast<uint64_t>(frames);
        return position < queued_end_ ? position : queued_end_;
    }

    // The moment the play position reaches frame (rounded up), while playing.
    Clock::time_point TimeOf(uint64_t frame) const {
        // Frame must not lie before position_at_resume_, or the unsigned difference wraps.
        const unsigned __int128 frames = frame - position_at_resume_;
        const unsigned __int128 rate = format_.nSamplesPerSec;
        // One frame at 44100 lasts 22675.7 ns. Rounded up to 22676, Position gives 1 at that
        // moment; at 22675 it would still give 0 and the thread would wake before the buffer had
        // ended.
        const auto nanoseconds = static_cast<int64_t>((frames * 1000000000u + rate - 1) / rate);
        return resumed_at_ + std::chrono::nanoseconds(nanoseconds);
    }

    // Completes every buffer played by now, each at the moment it ended.
    void Advance(Clock::time_point now) {
        const uint64_t position = Position(now);
        while (!queue_.empty() && queue_.front().end <= position) {
            const Queued done = queue_.front();
            // While paused, only a buffer without frames can end here, and TimeOf has no running
            // clock to count from.
            const Clock::time_point ended = paused_ ? now : TimeOf(done.end);
            // Needs the buffer still at the front of the queue, and its data still untouched, so
            // it comes before the pop and before the header is marked done.
            ReportPlayed(done.start, done.end);
            Record(DeviceEvent::Done, ended, done.end);
            queue_.pop_front();
            NarrixLayer::MarkHeaderDone(done.header);
            if (queue_.empty()) {
                // Holds the position at the end of the data while the device is idle. If more is
                // queued the pair stays as it is, and the next buffer follows without a gap.
                position_at_resume_ = done.end;
                resumed_at_ = ended;
            }
        }
    }

    // The played frames [start, end) of the front buffer.
    void ReportPlayed(uint64_t start, uint64_t end) {
        if (!observer_ || queue_.empty() || end <= start) return;
        const Queued& front = queue_.front();
        const auto* data = reinterpret_cast<const uint8_t*>(front.header->lpData) +
                           (start - front.start) * format_.nBlockAlign;
        // Counts frames, where Written counts bytes.
        observer_->Played(data, end - start);
    }

    // Apart from Open, the observer is called with mutex_ held, so it must not call back into the
    // device.
    void Record(DeviceEvent event, Clock::time_point time, uint64_t frames) {
        if (observer_) observer_->Event(event, time, frames);
    }

    const WAVEFORMATEX format_;
    const std::shared_ptr<NarrixLayer::DeviceObserver> observer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    uint64_t queued_end_ = 0;
    uint64_t position_at_resume_ = 0;
    Clock::time_point resumed_at_;
    bool paused_ = false;
    bool closing_ = false;
    // Started in the constructor's body, when the fields that Run uses are already initialised.
    std::thread thread_;
};

}  // namespace

namespace NarrixLayer {

// The observer may be null; the device then plays without reporting.
std::unique_ptr<NarrixWaveOut> OpenClockDevice(const WAVEFORMATEX& format,
                                               std::shared_ptr<DeviceObserver> observer) {
    return std::make_unique<ClockDevice>(format, std::move(observer));
}

}  // namespace NarrixLayer
