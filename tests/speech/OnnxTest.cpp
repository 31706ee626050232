/*
 * Runs ONNX speech synthesis against small test models and compares samples, printed lines and the
 * fields of the runtime record. Control passes through one TavixVocalizeONNX record in a fixed
 * order: initialize, load a model, synthesize or display, terminate. The fixture tests start with
 * a model loaded, while the plain tests start from a blank record and make calls too early, twice
 * or with a missing file. Messages are compared as text, so a change of wording in the library
 * breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"

namespace {

const std::string kModels = NARRIX_TEST_MODELS;

// An initialized runtime with the named test model loaded.
class OnnxModel : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros need that. Capturing the streams keeps the load
    // messages out of the test output and lets a failed step show its error text.
    void Load(const std::string& name) {
        StreamCapture quiet;
        ASSERT_TRUE(TavixVocalizeInitializeONNX(onnx_)) << quiet.err();
        ASSERT_TRUE(TavixVocalizeLoadModelONNX(onnx_, kModels + "/" + name + ".onnx"))
            << quiet.err();
    }
    // Runs after a failed assertion too, so the runtime objects are given back whichever way a
    // test ends.
    void TearDown() override { TavixVocalizeTerminateONNX(onnx_); }

    TavixVocalizeONNX onnx_;
};

TEST_F(OnnxModel, ExactlyTheIdsTheirCountAndTheScalesInCallOrderReachTheModel) {
    Load("echo");
    EXPECT_EQ(onnx_.input_count, 3u);
    EXPECT_EQ(onnx_.output_count, 1u);
    // The negative ID and the 1000 show that values reach the model without a range check. Nine
    // IDs give 9 + 4 = 13 samples.
    const std::vector<int64_t> ids = {1, 0, 20, 0, 21, 0, 2, -7, 1000};
    // Starts far longer than the result and filled with a value the scales don't have, so
    // leftovers from the old contents would show.
    std::vector<float> samples(5000, 9.0f);
    StreamCapture capture;
    // The three scales differ from each other, so a swap would be seen, and each is exact in
    // binary, so comparing floats for equality is sound.
    ASSERT_TRUE(TavixVocalizeSynthesizeIdsONNX(onnx_, ids, 0.25f, 1.5f, -0.125f, samples));
    // The echo model's output, shape [1, 1, N + 4]: N, the IDs, the three scales.
    const std::vector<float> expected = {9, 1, 0, 20, 0, 21, 0, 2, -7, 1000, 0.25f, 1.5f, -0.125f};
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(capture.out(), "ONNX generated 13 audio samples.\n");
    EXPECT_EQ(capture.err(), "");
}

TEST_F(OnnxModel, SessionStaysUsableAfterAFailure) {
    Load("echo");
    std::vector<float> samples = {1.0f};
    StreamCapture capture;
    // An empty ID list is refused with its own message, and the old sample must be gone
    // afterwards. The session is then used again below.
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx_, {}, 1, 1, 1, samples));
    EXPECT_EQ(capture.err(), "TavixVocalizer: no phoneme IDs were supplied.\n");
    EXPECT_TRUE(samples.empty());
    std::vector<int64_t> many(1000);
    std::iota(many.begin(), many.end(), 0);
    // The IDs are 0 to 999, so sample 0 is the count 1000, sample 1000 is the last ID, 999, and
    // the three scales bring the size to 1004.
    EXPECT_TRUE(TavixVocalizeSynthesizeIdsONNX(onnx_, many, 1, 1, 1, samples));
    ASSERT_EQ(samples.size(), 1004u);
    EXPECT_EQ(samples[0], 1000.0f);
    EXPECT_EQ(samples[1000], 999.0f);
}

// An output of several pieces and many pages, none of them aligned with the pieces, is taken
// whole and exactly, run after run (the runtime reuses the memory given back).
TEST_F(OnnxModel, ALongOutputIsTakenExactly) {
    Load("echo");
    // The IDs run from -3 to 699997. Whole numbers of that size are exact in a float, so the
    // echoed values can be compared without a tolerance.
    std::vector<int64_t> ids(700001);
    std::iota(ids.begin(), ids.end(), -3);
    std::vector<float> samples;
    StreamCapture quiet;
    // The second run passes in the vector still filled by the first, so its size also proves that
    // results replace and don't append.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(TavixVocalizeSynthesizeIdsONNX(onnx_, ids, 0.5f, 2.0f, 0.25f, samples));
        ASSERT_EQ(samples.size(), ids.size() + 4);
        EXPECT_EQ(samples.front(), static_cast<float>(ids.size()));
        // Mismatches are counted and checked once, as an assertion per sample could print 700,001
        // failures.
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            wrong += samples[k + 1] != static_cast<float>(ids[k]);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(std::vector<float>(samples.end() - 3, samples.end()),
                  (std::vector<float>{0.5f, 2.0f, 0.25f}));
    }
    EXPECT_EQ(quiet.err(), "");
}

TEST_F(OnnxModel, OtherInputNamesFailInRun) {
    Load("renamed");
    std::vector<float> samples = {1.0f};
    StreamCapture capture;
    // The model loads although its input names differ; the mismatch comes to light when the
    // session runs.
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx_, {1, 2}, 1, 1, 1, samples));
    const std::string err = capture.err();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the text belongs to the runtime and is not pinned.
    EXPECT_EQ(err.rfind("TavixVocalizer ONNX error during Run: ", 0), 0u) << err;
    // One newline in all means that the runtime's text is reported on a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(samples.empty());
    EXPECT_NE(onnx_.session, nullptr);
}

TEST_F(OnnxModel, AnEmptyOutputIsAFailure) {
    Load("silent");
    std::vector<float> samples;
    StreamCapture capture;
    // The run itself succeeds but yields nothing, which counts as failure, so the line with the
    // sample count must not be printed.
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx_, {1, 2}, 1, 1, 1, samples));
    EXPECT_EQ(capture.err(), "TavixVocalizer: ONNX generated zero audio samples.\n");
    EXPECT_EQ(capture.out(), "");
}

TEST_F(OnnxModel, Display) {
    Load("echo");
    StreamCapture capture;
    TavixVocalizeDisplayModelONNX(onnx_);
    EXPECT_EQ(capture.out(),
              "ONNX Model Loaded\nInputs  : 3\nOutputs : 1\n"
              "Input[0] = input\nInput[1] = input_lengths\nInput[2] = scales\n"
              "Output[0] = output\n");
}

TEST(Onnx, SynthesisNeedsALoadedModel) {
    TavixVocalizeONNX onnx;
    std::vector<float> samples = {1.0f, 2.0f};
    StreamCapture capture;
    // The record is blank here and initialized but without a model in the second call. Both give
    // the same message and clear the samples.
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx, {1}, 1, 1, 1, samples));
    EXPECT_TRUE(samples.empty());
    ASSERT_TRUE(TavixVocalizeInitializeONNX(onnx));
    // Filled again so that the second call has something to clear.
    samples = {1.0f};
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx, {1}, 1, 1, 1, samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: ONNX model is not loaded.\n"
              "TavixVocalizer: ONNX model is not loaded.\n");
    TavixVocalizeTerminateONNX(onnx);
}

TEST(Onnx, MissingModelFailsInCreateSessionAndTerminateEmptiesTheRecord) {
    TavixVocalizeONNX onnx;
    StreamCapture capture;
    ASSERT_TRUE(TavixVocalizeInitializeONNX(onnx));
    EXPECT_NE(onnx.env, nullptr);
    EXPECT_NE(onnx.session_options, nullptr);
    // Environment and options already exist when the session fails, so Terminate has a half-built
    // record to release.
    EXPECT_FALSE(TavixVocalizeLoadModelONNX(onnx, kModels + "/missing.onnx"));
    const std::string prefix = "TavixVocalizer ONNX error during CreateSession: ";
    EXPECT_EQ(capture.err().rfind(prefix, 0), 0u) << capture.err();
    // The prefix and the line end alone would be prefix.size() + 1 characters, so a larger size
    // proves that a reason was printed.
    EXPECT_GT(capture.err().size(), prefix.size() + 1);
    TavixVocalizeTerminateONNX(onnx);
    EXPECT_EQ(onnx.api, nullptr);
    EXPECT_EQ(onnx.env, nullptr);
    EXPECT_EQ(onnx.session_options, nullptr);
    EXPECT_EQ(onnx.session, nullptr);
    // A second Terminate on the emptied record must do no harm.
    TavixVocalizeTerminateONNX(onnx);
    EXPECT_EQ(onnx.api, nullptr);
}

TEST(Onnx, LoadNeedsAnInitializedRuntime) {
    TavixVocalizeONNX onnx;
    StreamCapture capture;
    // The model file name is a good one, so the refusal comes from the record's state.
    EXPECT_FALSE(TavixVocalizeLoadModelONNX(onnx, kModels + "/echo.onnx"));
    EXPECT_EQ(capture.err(), "TavixVocalizer: ONNX has not been initialized.\n");
    EXPECT_EQ(onnx.session, nullptr);
}

TEST(Onnx, DisplayWithoutSessionShowsTheHeaderOnly) {
    TavixVocalizeONNX onnx;
    StreamCapture capture;
    // A blank record has counts of zero, so no name lines follow the header.
    TavixVocalizeDisplayModelONNX(onnx);
    EXPECT_EQ(capture.out(), "ONNX Model Loaded\nInputs  : 0\nOutputs : 0\n");
}

}  // namespace
