#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"
#include "WavFile.h"

namespace {

const std::string kModels = NARRIX_TEST_MODELS;

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        tavix_ = dir_.write("TavixPronunciations.dict", "NARRIX N AE1 R IH0 K S\n");
        general_ = dir_.write("cmudict.dict", "HELLO HH AH0 L OW1\n");
    }
    void TearDown() override { TavixVocalizerTerminate(vocalizer_); }

    bool Initialize(const std::string& model, const std::string& configuration,
                    const std::string& tavix, const std::string& general) {
        return TavixVocalizerInitialize(vocalizer_, model, configuration, tavix, general);
    }
    bool InitializeEcho() {
        return Initialize(kModels + "/echo.onnx", kModels + "/echo.onnx.json", tavix_, general_);
    }
    bool OnnxIsEmpty() const {
        return vocalizer_.onnx.api == nullptr && vocalizer_.onnx.env == nullptr &&
               vocalizer_.onnx.session_options == nullptr && vocalizer_.onnx.session == nullptr;
    }

    TempDir dir_;
    std::string tavix_, general_;
    TavixVocalizer vocalizer_;
};

TEST_F(Frame, MissingConfigurationNeverTouchesTheRuntime) {
    StreamCapture capture;
    EXPECT_FALSE(Initialize(kModels + "/echo.onnx", dir_.file("none.json"), tavix_, general_));
    EXPECT_EQ(capture.err(), "TavixVocalizer: unable to open JSON file: " + dir_.file("none.json") +
                                 "\nTavixVocalizer: cannot read voice configuration.\n");
    EXPECT_FALSE(vocalizer_.initialized);
    EXPECT_TRUE(OnnxIsEmpty());
}

TEST_F(Frame, MissingModelReleasesTheRuntimeAndLeavesTheRecordUninitialized) {
    StreamCapture capture;
    EXPECT_FALSE(Initialize(dir_.file("none.onnx"), kModels + "/echo.onnx.json", tavix_, general_));
    EXPECT_EQ(capture.err().rfind("TavixVocalizer ONNX error during CreateSession: ", 0), 0u);
    const std::string last = "\nTavixVocalizer: cannot load ONNX model.\n";
    EXPECT_EQ(capture.err().substr(capture.err().size() - last.size()), last);
    EXPECT_FALSE(vocalizer_.initialized);
    EXPECT_TRUE(OnnxIsEmpty());

    capture.clear();
    std::vector<float> samples = {1.0f, 2.0f};
    EXPECT_FALSE(TavixVocalize(vocalizer_, "hello", samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(capture.err(), "TavixVocalizer: vocalizer is not initialized.\n");
}

TEST_F(Frame, MissingDictionariesReleaseTheRuntime) {
    struct Case {
        bool tavix_missing;
        std::string message;
    };
    const Case cases[] = {
        {true, "TavixVocalizer: cannot load Tavix pronunciation dictionary.\n"},
        {false, "TavixVocalizer: cannot load general pronunciation dictionary.\n"},
    };
    for (const Case& c : cases) {
        const std::string missing = dir_.file("missing.dict");
        StreamCapture capture;
        EXPECT_FALSE(Initialize(kModels + "/echo.onnx", kModels + "/echo.onnx.json",
                                c.tavix_missing ? missing : tavix_,
                                c.tavix_missing ? general_ : missing));
        EXPECT_EQ(capture.err(), "TavixVocalizer: unable to open pronunciation file: " + missing +
                                     "\n" + c.message);
        EXPECT_FALSE(vocalizer_.initialized);
        EXPECT_TRUE(OnnxIsEmpty());
    }
}

// A model that stores its tensors in a file beside it: the file named after a failed load is
// the one that keeps it from loading, whether that is the stored file or the model.
TEST_F(Frame, TheFileNamedAfterAFailedLoadIsTheOneAtFault) {
    const std::string stored = kModels + "/stored/en_US-hfc_male-medium.onnx";
    const std::string model = dir_.file("en_US-hfc_male-medium.onnx");
    const std::string data = dir_.file("en_US-hfc_male-medium.onnx.data");
    const std::string configuration = stored + ".json";
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string at_fault;  // empty: the model loads
    };
    const Case cases[] = {
        {"intact", [] {}, ""},
        {"stored file cut short", [&] { std::filesystem::resize_file(data, 100); }, data},
        {"stored file empty", [&] { std::filesystem::resize_file(data, 0); }, data},
        {"stored file missing", [&] { std::filesystem::remove(data); }, data},
        {"stored file a folder",
         [&] {
             std::filesystem::remove(data);
             std::filesystem::create_directory(data);
         },
         data},
        {"model holds nonsense",
         [&] { dir_.write("en_US-hfc_male-medium.onnx", "{ not a model"); }, model},
        {"model cut short", [&] { std::filesystem::resize_file(model, 300); }, model},
        {"model and stored file both cut", [&] {
             std::filesystem::resize_file(model, 300);
             std::filesystem::resize_file(data, 100);
         },
         model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        std::filesystem::copy_file(stored, model,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(stored + ".data", data);
        c.damage();
        StreamCapture capture;
        EXPECT_EQ(Initialize(model, configuration, tavix_, general_), c.at_fault.empty());
        EXPECT_EQ(vocalizer_.failed_file, c.at_fault);
        EXPECT_EQ(TavixVocalizeModelFileAtFault(model), c.at_fault.empty() ? model : c.at_fault);
        TavixVocalizerTerminate(vocalizer_);
    }
}

// What the echo model returns for a phoneme string: the count of the framed IDs, the IDs of
// "^", "_", each code point and "_", "$", then the voice's three scales.
std::vector<float> EchoOf(const TavixVocalizeVoiceConfiguration& voice,
                          const std::string& phonemes) {
    const auto id = [&](const std::string& symbol) {
        return static_cast<float>(voice.phoneme_id_map.at(symbol).at(0));
    };
    std::vector<float> ids = {id("^"), id("_")};
    for (std::size_t at = 0; at < phonemes.size();) {
        std::size_t length = 1;
        while (at + length < phonemes.size() && (phonemes[at + length] & 0xC0) == 0x80) ++length;
        ids.push_back(id(phonemes.substr(at, length)));
        ids.push_back(id("_"));
        at += length;
    }
    ids.push_back(id("$"));
    std::vector<float> echo = {static_cast<float>(ids.size())};
    echo.insert(echo.end(), ids.begin(), ids.end());
    echo.insert(echo.end(), {voice.noise_scale, voice.length_scale, voice.noise_w});
    return echo;
}

TEST_F(Frame, VocalizeRunsThePipelineWithTheVoicesScales) {
    StreamCapture capture;
    ASSERT_TRUE(InitializeEcho()) << capture.err();
    EXPECT_TRUE(vocalizer_.initialized);
    capture.clear();
    std::vector<float> samples;
    // A word of the program's own dictionary, a spelled word and a number.
    ASSERT_TRUE(TavixVocalize(vocalizer_, "Narrix, OK 2", samples)) << capture.err();
    const std::vector<float> expected =
        EchoOf(vocalizer_.configuration, "nˈæɹɪks ˈoʊ kˈeɪ tˈi dˈʌbəljˈu ˈoʊ");
    EXPECT_EQ(samples, expected);
    EXPECT_EQ(capture.out(),
              "  Narrix : Tavix\n  OK : fallback spelling\n  Two : fallback spelling\n"
              "ONNX generated " +
                  std::to_string(expected.size()) + " audio samples.\n");
    EXPECT_EQ((std::vector<float>(samples.end() - 3, samples.end())),
              (std::vector<float>{0.667f, 1.0f, 0.8f}));
    EXPECT_EQ(capture.err(), "");
}

TEST_F(Frame, ToWAVWritesTheSamplesAtTheVoicesRate) {
    StreamCapture capture;
    ASSERT_TRUE(InitializeEcho());
    const std::string wav = dir_.file("out.wav");
    ASSERT_TRUE(TavixVocalizeToWAV(vocalizer_, "hello", wav)) << capture.err();
    const WavFile file = WavFile::Read(wav);
    // həlˈoʊ: six code points, 2 * 6 + 3 IDs, and the count and three scales around them.
    ASSERT_EQ(file.bytes.size(), 44u + 2u * 19u);
    EXPECT_EQ(file.sample_rate(), 22050u);
}

TEST_F(Frame, ToWAVCreatesNoFileWhenVocalizationFails) {
    StreamCapture capture;
    const std::string wav = dir_.file("out.wav");
    EXPECT_FALSE(TavixVocalizeToWAV(vocalizer_, "hi", wav));
    EXPECT_FALSE(std::filesystem::exists(wav));
    ASSERT_TRUE(InitializeEcho());
    EXPECT_FALSE(TavixVocalizeToWAV(vocalizer_, "", wav));
    EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(Frame, TerminateTwiceIsHarmless) {
    StreamCapture capture;
    ASSERT_TRUE(InitializeEcho());
    TavixVocalizerTerminate(vocalizer_);
    EXPECT_FALSE(vocalizer_.initialized);
    EXPECT_TRUE(OnnxIsEmpty());
    TavixVocalizerTerminate(vocalizer_);
    EXPECT_FALSE(vocalizer_.initialized);
    std::vector<float> samples;
    EXPECT_FALSE(TavixVocalize(vocalizer_, "hi", samples));
}

}  // namespace
