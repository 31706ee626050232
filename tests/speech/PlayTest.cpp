#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TestHooks.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using NarrixTest::AudioSession;
using std::chrono::milliseconds;

constexpr milliseconds kSafety{10000};
constexpr int32_t kRate = 8000;

const std::string kPaused = "TavixVocalize: PAUSED\n";
const std::string kResumed = "TavixVocalize: RESUMED\n";
const std::string kCancel = "TavixVocalize: Cancel playback\n";

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        TavixVocalizeResetPlaybackStop();
        TavixVocalizeResetPlaybackPause();
        NarrixTest::UseCaptureDevice();
        NarrixTest::StartDebugCapture();
    }
    void TearDown() override {
        NarrixTest::ClearWaveOutFailures();
        NarrixTest::UseConfiguredDevice();
        NarrixTest::StopDebugCapture();
        TavixVocalizeResetPlaybackStop();
        TavixVocalizeResetPlaybackPause();
    }

    // Plays on another thread; the test acts on the flags meanwhile.
    std::future<bool> PlayInBackground(std::size_t sample_count) {
        samples_.assign(sample_count, 0.25f);
        return std::async(std::launch::async,
                          [this] { return TavixVocalizePlaySamples(samples_, kRate); });
    }
    static bool WaitForWrite() {
        return NarrixTest::WaitForAudio(
            [](const auto& sessions) { return !sessions.empty() && sessions[0].Has(Kind::Write); },
            kSafety);
    }
    static AudioSession OnlySession() {
        const auto sessions = NarrixTest::AudioSessions();
        EXPECT_EQ(sessions.size(), 1u);
        return sessions.empty() ? AudioSession{} : sessions[0];
    }

    std::vector<float> samples_;
};

TEST_F(Playback, ConvertsToOne16BitMonoBufferAndPlaysItOut) {
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    const std::vector<float> samples = {1.5f, -1.5f, 1.0f, -1.0f, 0.0f, 0.5f, -0.5f, 0.99999f};
    EXPECT_TRUE(TavixVocalizePlaySamples(samples, 22050));
    const AudioSession session = OnlySession();
    EXPECT_EQ(session.Samples(),
              (std::vector<int16_t>{32767, -32767, 32767, -32767, 0, 16383, -16383, 32766}));
    EXPECT_EQ(session.Count(Kind::Write), 1u);
    EXPECT_TRUE(session.Has(Kind::Done));
    EXPECT_TRUE(session.Closed());
    EXPECT_EQ(session.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(session.format.nChannels, 1);
    EXPECT_EQ(session.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(session.format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(session.format.nBlockAlign, 2);
    EXPECT_EQ(session.format.wBitsPerSample, 16);
    EXPECT_EQ(session.format.cbSize, 0);
    EXPECT_TRUE(NarrixTest::DebugMessages().empty());
}

// Samples handed over are converted in their own memory to the very values a copy gives.
TEST_F(Playback, SamplesHandedOverPlayAsACopyDoes) {
    std::vector<float> samples(100001);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * 1.3);
    }
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    ASSERT_TRUE(TavixVocalizePlaySamples(samples, 16000));
    const std::vector<int16_t> copied = OnlySession().Samples();
    NarrixTest::UseCaptureDevice(NarrixTest::Pace::Instant);
    std::vector<float> handed = samples;
    ASSERT_TRUE(TavixVocalizePlaySamples(std::move(handed), 16000));
    EXPECT_EQ(OnlySession().Samples(), copied);
    EXPECT_EQ(copied.size(), samples.size());
}

TEST_F(Playback, FailuresBeforePlayingReturnFalseAndCloseTheDevice) {
    struct Case {
        bool stop_requested;
        bool empty;
        std::optional<NarrixTest::WaveOutCall> failing;
        std::string message;
        std::size_t sessions;
    };
    const Case cases[] = {
        {true, false, std::nullopt, "", 0},
        {false, true, std::nullopt, "TavixVocalizer: no audio samples to play.\n", 0},
        {false, false, NarrixTest::WaveOutCall::Open, "TavixVocalizer: waveOutOpen failed.\n", 0},
        {false, false, NarrixTest::WaveOutCall::PrepareHeader, "", 1},
        {false, false, NarrixTest::WaveOutCall::Write, "", 1},
    };
    for (const Case& c : cases) {
        NarrixTest::UseCaptureDevice();
        NarrixTest::ClearWaveOutFailures();
        if (c.failing) NarrixTest::FailWaveOut(*c.failing, MMSYSERR_ERROR);
        if (c.stop_requested) TavixVocalizeRequestStopPlayback();
        // The samples as a copy, then handed over.
        for (const bool handed : {false, true}) {
            NarrixTest::UseCaptureDevice();
            StreamCapture capture;
            std::vector<float> samples =
                c.empty ? std::vector<float>{} : std::vector<float>(800, 0.1f);
            EXPECT_FALSE(handed ? TavixVocalizePlaySamples(std::move(samples), kRate)
                                : TavixVocalizePlaySamples(std::as_const(samples), kRate));
            EXPECT_EQ(capture.err(), c.message);
            const auto sessions = NarrixTest::AudioSessions();
            ASSERT_EQ(sessions.size(), c.sessions);
            for (const AudioSession& session : sessions) {
                EXPECT_TRUE(session.Closed());
                EXPECT_FALSE(session.Has(Kind::Write));
            }
        }
        TavixVocalizeResetPlaybackStop();
    }
}

TEST_F(Playback, StopDuringPlaybackCutsTheOutput) {
    auto playing = PlayInBackground(8 * kRate);
    ASSERT_TRUE(WaitForWrite());
    TavixVocalizeRequestStopPlayback();
    ASSERT_EQ(playing.wait_for(kSafety), std::future_status::ready);
    EXPECT_FALSE(playing.get());
    EXPECT_EQ(NarrixTest::DebugMessages(), std::vector<std::string>{kCancel});
    const AudioSession session = OnlySession();
    EXPECT_TRUE(session.Has(Kind::Reset));
    EXPECT_FALSE(session.Has(Kind::Done));
    EXPECT_LT(session.FramesPlayed(), session.FramesWritten());
    EXPECT_TRUE(session.Closed());
}

TEST_F(Playback, TogglingTwiceWhilePlayingPausesThenResumes) {
    auto playing = PlayInBackground(kRate / 2);
    ASSERT_TRUE(WaitForWrite());
    TavixVocalizeTogglePlaybackPause();
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(kPaused, 1, kSafety));
    TavixVocalizeTogglePlaybackPause();
    ASSERT_EQ(playing.wait_for(kSafety), std::future_status::ready);
    EXPECT_TRUE(playing.get());
    EXPECT_EQ(NarrixTest::DebugMessages(), (std::vector<std::string>{kPaused, kResumed}));
    const AudioSession session = OnlySession();
    EXPECT_EQ(session.Count(Kind::Pause), 1u);
    EXPECT_EQ(session.Count(Kind::Restart), 1u);
    EXPECT_EQ(session.FramesPlayed(), session.FramesWritten());
}

TEST_F(Playback, StopWhilePausedCutsTheOutput) {
    auto playing = PlayInBackground(kRate);
    ASSERT_TRUE(WaitForWrite());
    TavixVocalizeRequestPlaybackPause();
    ASSERT_TRUE(NarrixTest::WaitForDebugMessage(kPaused, 1, kSafety));
    TavixVocalizeRequestStopPlayback();
    ASSERT_EQ(playing.wait_for(kSafety), std::future_status::ready);
    EXPECT_FALSE(playing.get());
    EXPECT_EQ(NarrixTest::DebugMessages(), (std::vector<std::string>{kPaused, kCancel}));
    EXPECT_TRUE(OnlySession().Has(Kind::Reset));
}

TEST_F(Playback, TwoTogglesBetweenPollsLeaveTheDevicePlaying) {
    NarrixTest::HoldAfterWaveOutWrite();  // the player is between polls
    auto playing = PlayInBackground(kRate / 10);
    ASSERT_TRUE(NarrixTest::WaitUntilHeldAfterWaveOutWrite(kSafety));
    TavixVocalizeTogglePlaybackPause();
    TavixVocalizeTogglePlaybackPause();
    EXPECT_FALSE(TavixVocalizePlaybackPauseRequested());
    NarrixTest::ReleaseWaveOutWrite();
    ASSERT_EQ(playing.wait_for(kSafety), std::future_status::ready);
    EXPECT_TRUE(playing.get());
    EXPECT_TRUE(NarrixTest::DebugMessages().empty());
    EXPECT_FALSE(OnlySession().Has(Kind::Pause));
}

TEST_F(Playback, RefusedPauseCutsTheOutput) {
    NarrixTest::FailWaveOut(NarrixTest::WaveOutCall::Pause, MMSYSERR_NOTSUPPORTED);
    auto playing = PlayInBackground(kRate);
    ASSERT_TRUE(WaitForWrite());
    TavixVocalizeTogglePlaybackPause();
    ASSERT_EQ(playing.wait_for(kSafety), std::future_status::ready);
    EXPECT_FALSE(playing.get());
    EXPECT_EQ(NarrixTest::DebugMessages(),
              std::vector<std::string>{"TavixVocalize: Pause/Resume failed\n"});
    EXPECT_TRUE(OnlySession().Has(Kind::Reset));
}

}  // namespace
