// Wave-out on an ALSA playback device. The device thread feeds the queued buffers to a
// non-blocking PCM in small pieces and marks a buffer done once the PCM has played all of it.
// Every PCM call is made under the device's lock, from whichever thread holds it.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "WaveOutDevice.h"

namespace {

// Plays queued buffers through an ALSA PCM, counting everything in frames since the device opened.
// Three positions order the work: played_ <= written_ <= queued_end_. Enqueue moves the last, Feed
// the second as the PCM takes data, and UpdatePlayed the first from the PCM's delay;
// CompletePlayed then marks the headers that played_ has passed. The public calls and the device
// thread share these under mutex_, and changed_ wakes the thread when a call gives it something
// new to look at.
constexpr unsigned kLatencyMicroseconds = 40000;

// Installed as ALSA's error handler so that the library prints nothing of its own to stderr;
// failures still arrive as return codes.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

class AlsaDevice : public NarrixWaveOut {
public:
    AlsaDevice(snd_pcm_t* pcm, const WAVEFORMATEX& format) : pcm_(pcm), format_(format) {
        thread_ = std::thread([this] { Run(); });
    }
    ~AlsaDevice() override {
        // Close may have run already, and a thread can be joined only once; destroying one that is
        // still joinable would end the program.
        if (thread_.joinable()) Close();
    }

    MMRESULT Enqueue(WAVEHDR* header) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Whole frames only: 1002 bytes at 4 bytes a frame count as 250 frames, and the last 2
        // bytes are not played.
        const uint64_t frames = header->dwBufferLength / format_.nBlockAlign;
        queue_.push_back({header, queued_end_, queued_end_ + frames});
        queued_end_ += frames;
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused_) return MMSYSERR_NOERROR;
        // Has to come before the drop, which discards the pending frames that the played position
        // is worked out from.
        UpdatePlayed();
        // What the PCM still held is written again on restart.
        snd_pcm_drop(pcm_);
        // A dropped PCM is in the SETUP state and takes no data until it is prepared again.
        snd_pcm_prepare(pcm_);
        // With 5000 frames written and 1200 still pending, played_ is 3800 and writing goes back
        // to 3800, often the middle of a buffer. The header's data must therefore stay intact
        // until it is marked done, even when all of it has been written.
        written_ = played_;
        paused_ = true;
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Restart() override {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
        changed_.notify_all();
        return MMSYSERR_NOERROR;
    }

    void Reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        UpdatePlayed();
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
        for (const Queued& queued : queue_) NarrixLayer::MarkHeaderDone(queued.header);
        queue_.clear();
        // Drops the unplayed frames from the count, so the next buffer starts at the frame where
        // playback stopped.
        queued_end_ = written_ = played_;
        changed_.notify_all();
    }

    bool HasQueued() override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Brings the queue up to date first, so the answer does not lag behind by the device
        // thread's polling interval.
        UpdatePlayed();
        CompletePlayed();
        return !queue_.empty();
    }

    // The lock is released before the join because the device thread needs it to leave its wait
    // and see closing_. The PCM is closed only after that thread has ended, since the thread uses
    // it.
    void Close() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
            changed_.notify_all();
        }
        thread_.join();
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

private:
    struct Queued {
        WAVEHDR* header;
        uint64_t start, end;  // frames since the device opened
    };

    // Holds the lock except while waiting. A successful Feed loops straight away to offer more
    // data.
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!closing_) {
            UpdatePlayed();
            CompletePlayed();
            if (!paused_ && written_ < queued_end_) {
                // The PCM sends no notification when room appears, so the thread looks again after
                // 5 ms.
                if (!Feed()) changed_.wait_for(lock, std::chrono::milliseconds(5));
            } else if (played_ < written_) {
                // All is written but not yet heard; polling goes on so that the last headers are
                // marked done in time.
                changed_.wait_for(lock, std::chrono::milliseconds(5));
            } else {
                // Paused or out of data: only a call on the device can change that, and those
                // calls notify.
                changed_.wait(lock);
            }
        }
    }

    // Writes what the PCM takes from the buffer at the write position; false when it took
    // nothing.
    bool Feed() {
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_XRUN) snd_pcm_prepare(pcm_);
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
        if (room < 0) {
            snd_pcm_prepare(pcm_);
            return false;
        }
        if (room == 0) return false;
        // The buffer holding frame written_, which need not be the front one: earlier buffers stay
        // queued until they are heard. An empty buffer has start equal to end and never matches.
        const auto holder = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& q) {
            return written_ >= q.start && written_ < q.end;
        });
        if (holder == queue_.end()) return false;
        const uint64_t frames =
            std::min<uint64_t>(holder->end - written_, static_cast<uint64_t>(room));
        // With written_ at 1500 in a buffer that starts at 1000 and 4 bytes a frame, the data
        // begins 2000 bytes in.
        const char* data =
            holder->header->lpData + (written_ - holder->start) * format_.nBlockAlign;
        const snd_pcm_sframes_t taken = snd_pcm_writei(pcm_, data, frames);
        if (taken < 0) {
            // EAGAIN only means that the PCM is full for now; other errors need the stream
            // recovered before the next write.
            if (taken != -EAGAIN) snd_pcm_recover(pcm_, static_cast<int>(taken), 1);
            return false;
        }
        written_ += static_cast<uint64_t>(taken);
        // Starts on the first data rather than at the PCM's own start threshold, so a sound too
        // short to reach it is heard as well.
        if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
        return taken > 0;
    }

    // played_ = frames written minus those the PCM has still to play.
    void UpdatePlayed() {
        const snd_pcm_state_t state = snd_pcm_state(pcm_);
        if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SETUP) {
            played_ = written_;  // the PCM ran dry: everything written has been heard
            return;
        }
        if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) return;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm_, &delay) != 0) return;
        const uint64_t pending = static_cast<uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
        const uint64_t played = written_ > pending ? written_ - pending : 0;
        // Keeps the position from moving backwards when the reported delay grows between two
        // readings; a header once marked done cannot be taken back.
        played_ = std::max(played_, played);
    }

    // Buffers end in queue order, so checking the front is enough. An empty buffer completes as
    // soon as all frames before it have been played.
    void CompletePlayed() {
        while (!queue_.empty() && queue_.front().end <= played_) {
            NarrixLayer::MarkHeaderDone(queue_.front().header);
            queue_.pop_front();
        }
    }

    snd_pcm_t* const pcm_;
    const WAVEFORMATEX format_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    uint64_t queued_end_ = 0;
    uint64_t written_ = 0;
    uint64_t played_ = 0;
    bool paused_ = false;
    bool closing_ = false;
    std::thread thread_;
};

// ALSA returns errors as negated errno values, so -EBUSY becomes MMSYSERR_ALLOCATED.
MMRESULT FromAlsaError(int error) {
    switch (-error) {
        case EBUSY:
            return MMSYSERR_ALLOCATED;
        case ENOMEM:
            return MMSYSERR_NOMEM;
        default:
            return MMSYSERR_NODRIVER;
    }
}

}  // namespace

namespace NarrixLayer {

// Sets device only on success, so a caller can fall back to another one after a failure.
MMRESULT OpenAlsaDevice(const std::string& name, const WAVEFORMATEX& format,
                        std::unique_ptr<NarrixWaveOut>& device) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsaError); });
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, because writes are made with the device's lock held and a blocking one would
    // hold up Pause, Reset and the other calls.
    const int opened = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (opened < 0) return FromAlsaError(opened);
    const snd_pcm_format_t sample_format =
        format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // The 1 lets ALSA resample when the hardware lacks the wanted rate.
    const int configured =
        snd_pcm_set_params(pcm, sample_format, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                           format.nSamplesPerSec, 1, kLatencyMicroseconds);
    if (configured < 0) {
        snd_pcm_close(pcm);
        return configured == -EINVAL ? WAVERR_BADFORMAT : FromAlsaError(configured);
    }
    device = std::make_unique<AlsaDevice>(pcm, format);
    return MMSYSERR_NOERROR;
}

}  // namespace NarrixLayer
