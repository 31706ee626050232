/*
 * Checks the wave-output calls: which opens are accepted, how a buffer goes from prepared to
 * queued to done, and how pause, restart, reset and close act on it. Playback holds an open device
 * and one prepared buffer; a test writes the buffer, polls WHDR_DONE and then reads frame counts
 * and times from the recorded audio session. The fixture selects the capture device, and tests of
 * the NARRIX_AUDIO setting switch to the configured one. The device and the variable must be set
 * before a Playback is made, because its constructor opens the device.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "TestHooks.h"
#include "WavFile.h"
#include "win32.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::Clock;
using std::chrono::milliseconds;

constexpr milliseconds kSafety{10000};
// At 8 frames a millisecond, 60 ms are 480 frames and 100 ms are 800.
constexpr DWORD kRate = 8000;

// The derived fields must agree with each other: one 16-bit channel makes a block of 2 bytes, so
// 8000 frames a second are 16000 bytes.
WAVEFORMATEX Mono16(DWORD rate = kRate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = 2 * rate;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    return format;
}

bool Done(const WAVEHDR& header) {
    // An atomic read, since the flag can be set by another thread while this one polls.
    return (__atomic_load_n(&header.dwFlags, __ATOMIC_SEQ_CST) & WHDR_DONE) != 0;
}

// Polls the done flag as a player does.
bool WaitDone(const WAVEHDR& header) {
    const auto deadline = Clock::now() + kSafety;
    while (!Done(header)) {
        if (Clock::now() > deadline) return false;
        Sleep(1);
    }
    return true;
}

// One open device with one prepared buffer of the given length.
class Playback {
public:
    // A constructor cannot use ASSERT, so failures are kept for the test to check; prepared_ stays
    // MMSYSERR_ERROR when the open failed. A length of 60 ms gives 8000 * 60 / 1000 = 480 samples,
    // or 960 bytes in the header.
    explicit Playback(milliseconds length, int16_t level = 1000)
        : samples_(static_cast<std::size_t>(kRate * length.count() / 1000), level) {
        const WAVEFORMATEX format = Mono16();
        opened_ = waveOutOpen(&device_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
        header_.lpData = reinterpret_cast<LPSTR>(samples_.data());
        header_.dwBufferLength = static_cast<DWORD>(samples_.size() * 2);
        if (opened_ == MMSYSERR_NOERROR) {
            prepared_ = waveOutPrepareHeader(device_, &header_, sizeof(header_));
        }
    }
    ~Playback() {
        if (opened_ != MMSYSERR_NOERROR) return;
        // The reset must come first: while the buffer is queued, unpreparing and closing are
        // refused with WAVERR_STILLPLAYING.
        waveOutReset(device_);
        waveOutUnprepareHeader(device_, &header_, sizeof(header_));
        waveOutClose(device_);
    }
    MMRESULT opened() const { return opened_; }
    MMRESULT prepared() const { return prepared_; }
    HWAVEOUT device() const { return device_; }
    WAVEHDR& header() { return header_; }
    MMRESULT Write() { return waveOutWrite(device_, &header_, sizeof(header_)); }

private:
    // The header points into this vector, so it must not be resized once the constructor has run.
    std::vector<int16_t> samples_;
    HWAVEOUT device_ = nullptr;
    WAVEHDR header_ = {};
    MMRESULT opened_ = MMSYSERR_ERROR;
    MMRESULT prepared_ = MMSYSERR_ERROR;
};

class WaveOut : public ::testing::Test {
protected:
    void SetUp() override { NarrixTest::UseCaptureDevice(); }
    void TearDown() override {
        // The planned failures, the device choice and the variable would outlive the test, so they
        // are put back for the next.
        NarrixTest::ClearWaveOutFailures();
        NarrixTest::UseConfiguredDevice();
        unsetenv("NARRIX_AUDIO");
    }
    static NarrixTest::AudioSession OnlySession() {
        const auto sessions = NarrixTest::AudioSessions();
        // EXPECT rather than ASSERT, because the function returns a value; with no session it
        // hands back an empty one instead of reading past the end.
        EXPECT_EQ(sessions.size(), 1u);
        return sessions.empty() ? NarrixTest::AudioSession{} : sessions[0];
    }
};

TEST_F(WaveOut, OpenChecksDeviceFlagsAndFormat) {
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX good = Mono16();
    WAVEFORMATEX float_format = good;
    float_format.wFormatTag = 3;
    WAVEFORMATEX inconsistent = good;
    inconsistent.nAvgBytesPerSec = kRate;
    struct Case {
        UINT id;
        const WAVEFORMATEX* format;
        DWORD flags;
        MMRESULT result;
    };
    // The five refused cases each differ from an acceptable open in one thing, so each result
    // points to that one check.
    const Case cases[] = {
        {5, &good, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {WAVE_MAPPER, &good, 0x00030000u /* a callback function */, MMSYSERR_NOTSUPPORTED},
        {WAVE_MAPPER, nullptr, CALLBACK_NULL, MMSYSERR_INVALPARAM},
        {WAVE_MAPPER, &float_format, CALLBACK_NULL, WAVERR_BADFORMAT},
        {WAVE_MAPPER, &inconsistent, CALLBACK_NULL, WAVERR_BADFORMAT},
        {WAVE_MAPPER, &good, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(waveOutOpen(&device, c.id, c.format, 0, 0, c.flags), c.result);
    }
    EXPECT_TRUE(NarrixTest::AudioSessions().empty());  // a query opens nothing
    NarrixTest::FailWaveOut(NarrixTest::WaveOutCall::Open, MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutWrite(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOut, HeaderRulesAndDoneFlagAfterTheBufferHasPlayed) {
    Playback playback(milliseconds(60));
    ASSERT_EQ(playback.opened(), MMSYSERR_NOERROR);
    ASSERT_EQ(playback.prepared(), MMSYSERR_NOERROR);
    WAVEHDR unprepared = playback.header();
    unprepared.dwFlags = 0;
    EXPECT_EQ(waveOutWrite(playback.device(), &unprepared, sizeof(unprepared)), WAVERR_UNPREPARED);
    ASSERT_EQ(playback.Write(), MMSYSERR_NOERROR);
    // While the buffer is queued, a second write, unpreparing and closing are all refused, and
    // playback still goes on to its end.
    EXPECT_EQ(playback.Write(), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(playback.device(), &playback.header(), sizeof(WAVEHDR)),
              WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(playback.device()), WAVERR_STILLPLAYING);
    ASSERT_TRUE(WaitDone(playback.header()));
    EXPECT_EQ(playback.header().dwFlags & WHDR_INQUEUE, 0u);

    const NarrixTest::AudioSession session = OnlySession();
    EXPECT_EQ(session.FramesWritten(), 480u);
    EXPECT_EQ(session.FramesPlayed(), 480u);
    // Consumed at the real rate: done no earlier than 60 ms after the write.
    EXPECT_GE(session.First(Kind::Done)->time - session.First(Kind::Write)->time, milliseconds(60));
}

TEST_F(WaveOut, PauseHoldsThePositionAndRestartGoesOn) {
    Playback playback(milliseconds(100));
    ASSERT_EQ(playback.Write(), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPause(playback.device()), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(playback.device()), MMSYSERR_NOERROR);  // pausing twice is harmless
    Sleep(150);  // longer than the buffer: it must not finish while paused
    EXPECT_FALSE(Done(playback.header()));
    ASSERT_EQ(waveOutRestart(playback.device()), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitDone(playback.header()));

    const NarrixTest::AudioSession session = OnlySession();
    ASSERT_EQ(session.Count(Kind::Pause), 1u);
    const auto pause = *session.First(Kind::Pause);
    const auto restart = *session.First(Kind::Restart);
    EXPECT_EQ(restart.frames_played, pause.frames_played);
    EXPECT_LT(pause.frames_played, 800u);
    // What was left after the restart took its full time.
    const auto left = milliseconds((800 - pause.frames_played) * 1000 / kRate);
    // With 83 frames played at the pause, 717 are left: 717 * 1000 / 8000 gives 89 ms, the
    // fraction dropped. Rounding down keeps the bound from asking for more than the true 89.6 ms.
    EXPECT_GE(session.First(Kind::Done)->time - restart.time, left);
}

TEST_F(WaveOut, ResetCutsAtOnceAndReturnsTheBuffer) {
    Playback playback(milliseconds(2000));
    ASSERT_EQ(playback.Write(), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutReset(playback.device()), MMSYSERR_NOERROR);
    EXPECT_TRUE(Done(playback.header()));  // set by the reset itself
    EXPECT_EQ(waveOutUnprepareHeader(playback.device(), &playback.header(), sizeof(WAVEHDR)),
              MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(playback.device()), MMSYSERR_NOERROR);
    const NarrixTest::AudioSession session = OnlySession();
    EXPECT_LT(session.First(Kind::Reset)->frames_played, 16000u);
    // The flag in the header is set, yet the session records a Reset and no Done: that event
    // stands for a buffer played to its end.
    EXPECT_FALSE(session.Has(Kind::Done));
    EXPECT_TRUE(session.Closed());
}

TEST_F(WaveOut, InstantPaceFinishesAtOnce) {
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    Playback playback(milliseconds(60000));
    ASSERT_EQ(playback.Write(), MMSYSERR_NOERROR);
    // WaitDone gives up after 10 seconds, so a buffer of 60 seconds can pass only if it does not
    // play at the real rate.
    ASSERT_TRUE(WaitDone(playback.header()));
    EXPECT_EQ(OnlySession().FramesPlayed(), 480000u);
}

TEST_F(WaveOut, NullDeviceConsumesByTheClock) {
    NarrixTest::UseConfiguredDevice();
    setenv("NARRIX_AUDIO", "null", 1);
    const auto start = Clock::now();
    Playback playback(milliseconds(50));
    ASSERT_EQ(playback.Write(), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitDone(playback.header()));
    EXPECT_GE(Clock::now() - start, milliseconds(50));
}

TEST_F(WaveOut, WavSettingAppendsWhatWasPlayed) {
    NarrixTest::UseConfiguredDevice();
    TempDir dir;
    const std::string path = dir.file("played.wav");
    setenv("NARRIX_AUDIO", ("wav:" + path).c_str(), 1);
    {
        Playback whole(milliseconds(20), 1000);  // 160 frames
        ASSERT_EQ(whole.Write(), MMSYSERR_NOERROR);
        ASSERT_TRUE(WaitDone(whole.header()));
    }
    {
        // Another level than the first buffer's, to tell in the file where the second begins. The
        // destructor resets the device right after the write.
        Playback cut(milliseconds(5000), -2000);
        ASSERT_EQ(cut.Write(), MMSYSERR_NOERROR);
    }  // reset after a few milliseconds: only what was played
    const WavFile wav = WavFile::Read(path);
    const std::string& bytes = wav.bytes;
    // There are 44 bytes of header and 160 frames of 2 bytes; the second buffer played whole would
    // add 40000 frames, 80000 bytes.
    ASSERT_GE(bytes.size(), 44u + 320u);
    EXPECT_TRUE(wav.IsCanonicalMono16());
    EXPECT_EQ(wav.sample_rate(), kRate);
    EXPECT_LT(bytes.size(), 44u + 320u + 80000u);
    // Samples are stored low byte first: 1000 is 0x03E8, and -2000 is 0xF830.
    EXPECT_EQ(bytes.substr(44, 2), std::string("\xe8\x03", 2));  // 1000
    // The reset may come before a single frame was played, and then the file ends with the first
    // buffer.
    if (bytes.size() > 44 + 320) {
        EXPECT_EQ(bytes.substr(44 + 320, 2), std::string("\x30\xf8", 2));  // -2000
    }
}

TEST_F(WaveOut, AlsaDevicesOpenByNameOrFail) {
    NarrixTest::UseConfiguredDevice();
    const WAVEFORMATEX format = Mono16();
    HWAVEOUT device = nullptr;
    // An unknown device name and a setting of no known form both make the open fail, instead of
    // falling back to another device.
    setenv("NARRIX_AUDIO", "alsa:no_such_narrix_device", 1);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    setenv("NARRIX_AUDIO", "bogus", 1);
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    // ALSA's own null device runs the whole path: feed, play out, done.
    setenv("NARRIX_AUDIO", "alsa:null", 1);
    Playback played(milliseconds(50));
    ASSERT_EQ(played.opened(), MMSYSERR_NOERROR);
    ASSERT_EQ(played.Write(), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitDone(played.header()));
    Playback cut(milliseconds(2000));
    ASSERT_EQ(cut.Write(), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(cut.device()), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutRestart(cut.device()), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutReset(cut.device()), MMSYSERR_NOERROR);
    EXPECT_TRUE(Done(cut.header()));
}

}  // namespace
