// The default voice the build makes (tools/models/build_default_voice.py), its installation,
// and a voice of the same format put in its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "ProgramFolder.h"
#include "Prose.h"
#include "RunProgram.h"
#include "StreamCapture.h"
#include "TavixArpabet.h"
#include "TavixVocalize.h"
#include "TempDir.h"
#include "WavFile.h"

namespace {

namespace fs = std::filesystem;

const std::string kVoiceDir = NARRIX_VOICE_DIR;      // what the builder wrote
const std::string kVoiceTools = NARRIX_VOICE_TOOLS;  // the builder and the installer
const std::string kModels = NARRIX_TEST_MODELS;
const std::string kProgramDir = NARRIX_PROGRAM_DIR;
const std::string kSay = NARRIX_SAY;
const std::string kName = "en_US-hfc_male-medium";
const std::string kModel = kVoiceDir + "/" + kName + ".onnx";
const std::string kConfiguration = kModel + ".json";

// The sounds of the conversion's ARPAbet table, as it writes them.
std::vector<std::string> Sounds() {
    std::vector<std::string> sounds = {std::string(TavixUnstressedAH)};
    for (const TavixArpabetRow& row : TavixArpabet) sounds.emplace_back(row.phonemes);
    return sounds;
}

const std::string kSentence = "ðə kwˈɪk bɹˈaʊn fˈɑks dʒˈʌmps ˈoʊvəɹ ðə lˈeɪzi dˈɔɡ";

double Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / samples.size());
}

class DefaultVoice : public ::testing::Test {
protected:
    void SetUp() override {
        StreamCapture quiet;
        ASSERT_TRUE(TavixVocalizeLoadJSON(kConfiguration, voice_)) << quiet.err();
        ASSERT_TRUE(TavixVocalizeInitializeONNX(onnx_)) << quiet.err();
        ASSERT_TRUE(TavixVocalizeLoadModelONNX(onnx_, kModel)) << quiet.err();
    }
    void TearDown() override { TavixVocalizeTerminateONNX(onnx_); }

    std::vector<int64_t> Ids(const std::string& phonemes) {
        std::vector<int64_t> ids;
        EXPECT_TRUE(TavixVocalizePhonemesToIDs(voice_, phonemes, ids)) << phonemes;
        return ids;
    }
    std::vector<float> Say(const std::vector<int64_t>& ids, float length_scale = 1.0f) {
        std::vector<float> samples;
        StreamCapture quiet;
        EXPECT_TRUE(TavixVocalizeSynthesizeIdsONNX(onnx_, ids, voice_.noise_scale, length_scale,
                                                   voice_.noise_w, samples))
            << quiet.err();
        return samples;
    }

    TavixVocalizeVoiceConfiguration voice_;
    TavixVocalizeONNX onnx_;
};

// That it maps every symbol the conversion writes is checked with every other voice.
TEST_F(DefaultVoice, ConfigurationHasTheRealFormat) {
    EXPECT_EQ(voice_.sample_rate, 16000);  // the recorded units' own rate
    EXPECT_EQ(voice_.num_speakers, 1);
    EXPECT_FLOAT_EQ(voice_.noise_scale, 0.667f);
    EXPECT_FLOAT_EQ(voice_.length_scale, 1.0f);
    EXPECT_FLOAT_EQ(voice_.noise_w, 0.8f);
    EXPECT_FALSE(voice_.phoneme_type.empty());
    EXPECT_FALSE(voice_.voice.empty());
    std::set<int64_t> seen;
    for (const auto& [symbol, ids] : voice_.phoneme_id_map) {
        ASSERT_EQ(ids.size(), 1u) << symbol;
        EXPECT_TRUE(seen.insert(ids[0]).second) << "ID " << ids[0] << " is not only " << symbol;
    }
}

// Each sound alone, from the silence before it to the silence after it (a tenth of a second on
// each side); the quietest ones, stops alone (d, k, t) and th, stay above 0.0006, six times
// what silence may hold.
TEST_F(DefaultVoice, EverySoundIsHeardEvenAlone) {
    const std::vector<float> silence = Say(Ids(""));
    ASSERT_FALSE(silence.empty());
    EXPECT_LT(Rms(silence), 1e-4);
    for (const std::string& sound : Sounds()) {
        for (const char* stress : {"", "ˈ"}) {
            EXPECT_GT(Rms(Say(Ids(stress + sound))), 0.0006) << stress << sound;
        }
    }
}

TEST_F(DefaultVoice, SpeaksASentenceAtTheConfiguredRate) {
    const std::vector<float> samples = Say(Ids(kSentence));
    const double seconds = double(samples.size()) / voice_.sample_rate;
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 3.5);
    EXPECT_GT(Rms(samples), 0.03);
    for (float s : samples) {
        ASSERT_TRUE(std::isfinite(s));
        ASSERT_LE(std::fabs(s), 1.0f);
    }
}

TEST_F(DefaultVoice, LengthScaleStretchesAndShrinksTheSpeech) {
    const std::vector<int64_t> ids = Ids(kSentence);
    const double normal = Say(ids, 1.0f).size();
    // The pauses that slow speech puts between words take their share of the s times.
    for (float scale : {1.5f, 0.75f, 1 / 0.6f, 1 / 1.75f}) {
        EXPECT_NEAR(Say(ids, scale).size() / normal, scale, 0.03) << scale;
    }
}

// Silences of at least 100 ms between the first and the last sound (samples under 2 % of the
// loudest): slow speech parts its words by pauses, which the voice's own rate, a little slower
// one and fast speech have none of (a stop's closure is shorter).
TEST_F(DefaultVoice, SlowSpeechPartsItsWordsByPauses) {
    const std::vector<int64_t> ids = Ids(kSentence);  // 9 words: 8 gaps between them
    struct Case {
        float scale;
        int fewest, most;
    };
    for (const Case& c : {Case{1.0f, 0, 0}, Case{1 / 0.87f, 0, 0}, Case{1 / 1.75f, 0, 0},
                          Case{1 / 0.6f, 6, 8}, Case{2.0f, 6, 8}}) {
        const std::vector<float> samples = Say(ids, c.scale);
        float loudest = 0;
        for (float s : samples) loudest = std::max(loudest, std::fabs(s));
        int pauses = 0;
        std::ptrdiff_t previous = -1;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (std::fabs(samples[k]) < 0.02f * loudest) continue;
            if (previous >= 0 && double(std::ptrdiff_t(k) - previous) / voice_.sample_rate >= 0.1) {
                ++pauses;
            }
            previous = std::ptrdiff_t(k);
        }
        EXPECT_GE(pauses, c.fewest) << c.scale;
        EXPECT_LE(pauses, c.most) << c.scale;
    }
}

TEST_F(DefaultVoice, UnknownIdsAndWildScalesStillGiveBoundedSound) {
    const std::vector<int64_t> normal = Ids("hˈɛloʊ");
    std::vector<int64_t> odd = normal;
    odd.insert(odd.begin() + 3, {-1, std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int64_t>::min(), 100000});
    EXPECT_EQ(Say(odd), Say(normal));
    EXPECT_FALSE(Say({-7}).empty());
    const size_t length = Say(normal).size();
    for (float scale :
         {std::nanf(""), 0.0f, -2.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
        const size_t stretched = Say(normal, scale).size();
        EXPECT_GT(stretched, 0u) << scale;
        EXPECT_LT(stretched, 10 * length) << scale;
    }
    EXPECT_EQ(Say(normal, std::nanf("")).size(), length);
}

// The sentences of make voice-check, spoken through the whole engine.
class DefaultVoiceSentences : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StreamCapture quiet;
        TavixVocalizer vocalizer;
        ASSERT_TRUE(TavixVocalizerInitialize(vocalizer, kModel, kConfiguration,
                                             kProgramDir + "/TavixPronunciations.dict",
                                             kProgramDir + "/cmudict.dict"))
            << quiet.err();
        rate_ = vocalizer.configuration.sample_rate;
        std::ifstream lines(std::string(NARRIX_SOURCE_DIR) + "/tools/voice-check/sentences.txt");
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            std::vector<float> samples;
            ASSERT_TRUE(TavixVocalize(vocalizer, line, samples)) << line;
            spoken_.emplace_back(line, std::move(samples));
        }
        TavixVocalizerTerminate(vocalizer);
        ASSERT_EQ(spoken_.size(), 30u);
    }
    static inline int rate_ = 0;
    static inline std::vector<std::pair<std::string, std::vector<float>>> spoken_;
};

// From the first to the last sound (a sample of at least 2 % of the loudest), as a reader is
// expected to speak; the length scale changes it (LengthScaleStretchesAndShrinksTheSpeech).
TEST_F(DefaultVoiceSentences, AreSpokenAtAListeningPace) {
    double words = 0, seconds = 0;
    for (const auto& [text, samples] : spoken_) {
        float loudest = 0;
        for (float s : samples) loudest = std::max(loudest, std::fabs(s));
        std::size_t first = samples.size(), last = 0;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            if (std::fabs(samples[k]) < 0.02f * loudest) continue;
            first = std::min(first, k);
            last = k;
        }
        ASSERT_LT(first, last) << text;
        std::istringstream split(text);
        words += std::distance(std::istream_iterator<std::string>(split),
                               std::istream_iterator<std::string>());
        seconds += double(last - first) / rate_;
    }
    const double pace = 60 * words / seconds;
    RecordProperty("words_a_minute", std::to_string(pace));
    EXPECT_GE(pace, 185.0);
    EXPECT_LE(pace, 215.0);
}

// Where, inside sound (an RMS of at least 0.02 over the 5 ms before), a sample steps from the
// one before it by at least 0.02 and by far more than the steps around it do (their RMS over
// 5 ms either side): a click, such as a badly joined unit gives. A stop's release after its
// silent closure is no click.
std::vector<std::size_t> Clicks(const std::vector<float>& x, int rate) {
    const std::size_t around = rate / 200;
    std::vector<double> squares(x.size() + 1, 0.0);  // running sum of squared steps
    std::vector<double> levels(x.size() + 1, 0.0);   // running sum of squared samples
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double step = k > 0 ? double(x[k]) - x[k - 1] : 0.0;
        squares[k + 1] = squares[k] + step * step;
        levels[k + 1] = levels[k] + double(x[k]) * x[k];
    }
    std::vector<std::size_t> clicks;
    for (std::size_t k = 1; k < x.size(); ++k) {
        const double step = std::fabs(double(x[k]) - x[k - 1]);
        const std::size_t from = k > around ? k - around : 1, to = std::min(x.size(), k + around + 1);
        const double others = squares[to] - squares[from] - step * step;
        const double rms = std::sqrt(std::max(0.0, others) / double(to - from - 1));
        const std::size_t before = k > around ? k - around : 0;
        const double level = std::sqrt((levels[k] - levels[before]) / double(k - before));
        if (step >= 0.02 && step > 8 * rms && level >= 0.02) clicks.push_back(k);
    }
    return clicks;
}

// Every pitch period of the output is a join of two recorded grains, and every diphone a join
// of two recordings: none of them may click. A step put into the speech is found.
TEST_F(DefaultVoiceSentences, JoinTheirUnitsWithoutClicks) {
    for (const auto& [text, samples] : spoken_) {
        const std::vector<std::size_t> clicks = Clicks(samples, rate_);
        EXPECT_TRUE(clicks.empty()) << text << ": " << clicks.size() << " clicks, the first at "
                                    << double(clicks.empty() ? 0 : clicks[0]) / rate_ << " s";
    }
    std::vector<float> broken = spoken_[0].second;  // a step 10 ms into its first sound
    const std::size_t at = std::find_if(broken.begin(), broken.end(),
                                        [](float s) { return std::fabs(s) > 0.1f; }) -
                           broken.begin() + rate_ / 100;
    ASSERT_LT(at, broken.size());
    for (std::size_t k = at; k < broken.size(); ++k) broken[k] += 0.2f;
    EXPECT_EQ(Clicks(broken, rate_), std::vector<std::size_t>{at});
}

// The faster waveform loop makes the samples the previous one makes (to the previous one's
// 16-bit steps).
TEST_F(DefaultVoice, SamplesAreThoseOfThePreviousWaveformLoop) {
    TavixVocalizeONNX previous;
    StreamCapture quiet;
    ASSERT_TRUE(TavixVocalizeInitializeONNX(previous)) << quiet.err();
    ASSERT_TRUE(TavixVocalizeLoadModelONNX(previous, NARRIX_PREVIOUS_JOIN)) << quiet.err();
    const std::vector<int64_t> ids = Ids(kSentence);
    for (float scale : {1.0f, 0.6f, 1.7f}) {
        const std::vector<float> samples = Say(ids, scale);
        std::vector<float> before;
        ASSERT_TRUE(TavixVocalizeSynthesizeIdsONNX(previous, ids, voice_.noise_scale, scale,
                                                   voice_.noise_w, before));
        ASSERT_EQ(samples.size(), before.size()) << scale;
        float most = 0;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            most = std::max(most, std::fabs(samples[k] - before[k]));
        }
        EXPECT_LT(most, 1.0f / 32767) << scale;
    }
    TavixVocalizeTerminateONNX(previous);
}

// Runs the engine with the default voice under an address-space limit, in a process of its own:
// `extra` bytes more than the loaded engine holds. Writes what became of a long text (an hour
// of speech) and of a short one after it, with the engine's lines, and ends the process.
[[noreturn]] void SpeakLongThenShortUnderALimit(std::size_t extra) {
    StreamCapture capture;
    TavixVocalizer vocalizer;
    if (!TavixVocalizerInitialize(vocalizer, kModel, kConfiguration,
                                  kProgramDir + "/TavixPronunciations.dict",
                                  kProgramDir + "/cmudict.dict") ||
        !LimitAddressSpaceToMore(extra)) {
        std::fprintf(stderr, "cannot start: %s\n", capture.err().c_str());
        std::_Exit(1);
    }
    std::vector<float> samples = {1.0f};
    bool spoken = true;
    try {
        spoken = TavixVocalize(vocalizer, Prose(60000), samples);
    } catch (...) {
        std::fprintf(stderr, "an exception left the engine\n");
        std::_Exit(1);
    }
    std::size_t engine_lines = 0;
    std::istringstream lines(capture.err());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("TavixVocalizer", 0) != 0) continue;
        ++engine_lines;
        std::fprintf(stderr, "engine: %s\n", line.c_str());
    }
    std::fprintf(stderr, "long text: %s, %zu engine line(s)\n",
                 spoken            ? "spoken"
                 : samples.empty() ? "not spoken"
                                   : "not spoken but samples",
                 engine_lines);
    const bool next = TavixVocalize(vocalizer, "Please save your work.", samples);
    std::fprintf(stderr, "short text: %s\n", next && !samples.empty() ? "spoken" : "not spoken");
    std::_Exit(0);
}

// The hour of speech needs about 240 MB for its samples; the runtime needs a little more than
// that to make them, and the engine as much again to take them.
TEST(DefaultVoiceWithoutMemory, FailsWithOneLineAndSpeaksTheNextText) {
    if (const char* reason = AddressSpaceLimitUnavailable()) GTEST_SKIP() << reason;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        std::size_t extra;
        const char* line;
    } cases[] = {
        {150u << 20, "TavixVocalizer ONNX error during Run: [^\n]*"},
        {330u << 20, "TavixVocalizer: not enough memory for [0-9]+ audio samples\\."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        EXPECT_EXIT(SpeakLongThenShortUnderALimit(c.extra), testing::ExitedWithCode(0),
                    std::string("engine: ") + c.line +
                        "\nlong text: not spoken, 1 engine line\\(s\\)\nshort text: spoken\n");
    }
}

#ifdef NARRIX_CHECK_VOICE_BUILD
TEST(DefaultVoiceBuild, TheSameInputsGiveTheSameBytes) {
    TempDir dir;
    const ProgramResult r = RunProgram("/usr/bin/python3", {kVoiceTools + "/build_default_voice.py",
                                                            dir.path().string(), "--jobs", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("diphones"), std::string::npos) << r.out;  // progress lines
    // The build prepares the model for the runtime after the builder.
    const ProgramResult prepared = RunProgram(kSay, {"--prepare-voice", dir.file(kName + ".onnx")});
    ASSERT_EQ(prepared.status, 0) << prepared.err;
    for (const std::string& file : {kName + ".onnx", kName + ".onnx.data", kName + ".onnx.json"}) {
        EXPECT_TRUE(ReadFileBytes(dir.file(file)) == ReadFileBytes(kVoiceDir + "/" + file)) << file;
    }
    EXPECT_LT(fs::file_size(kModel) + fs::file_size(kModel + ".data"), 60u * 1000 * 1000);
}
#endif

// install_voice.py SOURCE NAME CHECKOUT PROGRAM: the checkout's folder from SOURCE, the program
// folder from the checkout's.
class VoiceInstaller : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"built", "checkout", "program"}) {
            fs::create_directories(dir_.path() / folder);
        }
        Build("voice 1");
    }
    void Build(const std::string& content) {
        dir_.write("built/" + kName + ".onnx", "model of " + content);
        dir_.write("built/" + kName + ".onnx.json", "configuration of " + content);
    }
    ProgramResult Install() {
        return RunProgram("/usr/bin/python3",
                          {kVoiceTools + "/install_voice.py", dir_.file("built"), kName,
                           dir_.file("checkout"), dir_.file("program")});
    }
    // What a folder holds: the model's and the configuration's text, or "-" when missing.
    std::string Holds(const std::string& folder) {
        std::string result;
        for (const std::string& file : {kName + ".onnx", kName + ".onnx.json"}) {
            const std::string path = dir_.file(folder + "/" + file);
            result +=
                (result.empty() ? "" : " | ") + (fs::exists(path) ? ReadFileBytes(path) : "-");
        }
        return result;
    }

    TempDir dir_;
};

TEST_F(VoiceInstaller, ReplacesOnlyWhatItWroteItself) {
    ProgramResult r = Install();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Holds("checkout"), "model of voice 1 | configuration of voice 1");
    EXPECT_EQ(Holds("program"), "model of voice 1 | configuration of voice 1");

    Build("voice 2");  // a new build replaces the files it wrote before
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(Holds("program"), "model of voice 2 | configuration of voice 2");

    // Someone puts another voice into the program folder: it stays, with both of its files.
    dir_.write("program/" + kName + ".onnx", "a real voice");
    Build("voice 3");
    r = Install();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Holds("checkout"), "model of voice 3 | configuration of voice 3");
    EXPECT_EQ(Holds("program"), "a real voice | configuration of voice 2");
    EXPECT_NE(r.out.find("keeping the voice in " + dir_.file("program")), std::string::npos)
        << r.out;

    // Another voice in the checkout's folder stays there and goes on to a program folder that
    // holds the installer's files or nothing.
    fs::remove(dir_.file("program/" + kName + ".onnx"));
    fs::remove(dir_.file("program/" + kName + ".onnx.json"));
    dir_.write("checkout/" + kName + ".onnx.json", "a tuned configuration");
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(Holds("checkout"), "model of voice 3 | a tuned configuration");
    EXPECT_EQ(Holds("program"), "model of voice 3 | a tuned configuration");
    Build("voice 4");
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(Holds("checkout"), "model of voice 3 | a tuned configuration");

    // A file removed by hand comes back.
    fs::remove(dir_.file("checkout/" + kName + ".onnx.json"));
    fs::remove(dir_.file("checkout/" + kName + ".onnx"));
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(Holds("checkout"), "model of voice 4 | configuration of voice 4");
}

// A model that keeps its data in a file beside it: the file goes and comes with it, and
// counts as the voice's for what is kept.
TEST_F(VoiceInstaller, TakesTheFileOfTheModelsData) {
    const std::string data = kName + ".onnx.data";
    dir_.write("built/" + data, "data of voice 1");
    ASSERT_EQ(Install().status, 0);
    EXPECT_EQ(ReadFileBytes(dir_.file("program/" + data)), "data of voice 1");

    fs::remove(dir_.file("built/" + data));  // a build without one takes back the one it wrote
    Build("voice 2");
    ASSERT_EQ(Install().status, 0);
    EXPECT_FALSE(fs::exists(dir_.file("checkout/" + data)));
    EXPECT_FALSE(fs::exists(dir_.file("program/" + data)));

    dir_.write("program/" + data, "data of a real voice");  // not the installer's: all stay
    Build("voice 3");
    const ProgramResult r = Install();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Holds("program"), "model of voice 2 | configuration of voice 2");
    EXPECT_EQ(ReadFileBytes(dir_.file("program/" + data)), "data of a real voice");
}

TEST_F(VoiceInstaller, AMissingBuildFails) {
    fs::remove(dir_.file("built/" + kName + ".onnx"));
    const ProgramResult r = Install();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Holds("checkout"), "- | -");
}

// A copy of the program folder, with its program, runtime and dictionaries, to drop voices into.
class AnotherVoice : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.LinkFrom(kProgramDir,
                         {"libonnxruntime.so.1", "cmudict.dict", "TavixPronunciations.dict"});
    }
    // The voice's model and configuration, and the model's stored data when it has any.
    void Drop(const std::string& model, const std::string& configuration) {
        std::vector<std::pair<std::string, std::string>> files = {
            {model, kName + ".onnx"}, {configuration, kName + ".onnx.json"}};
        if (fs::exists(model + ".data")) files.emplace_back(model + ".data", kName + ".onnx.data");
        for (const auto& [from, to] : files) {
            fs::copy_file(from, folder_.file("models/" + to), fs::copy_options::overwrite_existing);
        }
    }
    // The number of samples narrix-say writes for the text.
    size_t SamplesOf(const std::string& text) {
        const std::string wav = folder_.file("out.wav");
        const ProgramResult r = RunProgram(say_, {"-o", wav, "--", text});
        EXPECT_EQ(r.status, 0) << r.err;
        return WavFile::Read(wav).sample_count();
    }

    ProgramFolder folder_;
    const std::string say_ = folder_.AddProgram(kSay);
};

// The default voice's model without the file of its stored sound cannot be loaded: the
// runtime says why, and nothing is written.
TEST_F(AnotherVoice, WithoutItsDataFailsToLoad) {
    fs::copy_file(kModel, folder_.file("models/" + kName + ".onnx"));
    fs::copy_file(kConfiguration, folder_.file("models/" + kName + ".onnx.json"));
    const std::string wav = folder_.file("out.wav");
    const ProgramResult r = RunProgram(say_, {"-o", wav, "--", "Hello world"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("TavixVocalizer ONNX error during CreateSession: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(kName + ".onnx.data"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("TavixVocalizer: cannot load ONNX model.\n")) << r.err;
    EXPECT_FALSE(fs::exists(wav));
}

TEST_F(AnotherVoice, UnderTheFixedNamesIsUsedWithoutRebuilding) {
    Drop(kModel, kConfiguration);
    const size_t spoken = SamplesOf("Hello world");
    EXPECT_GT(spoken, 22050u / 2);  // the default voice speaks for half a second or more
    Drop(kModels + "/echo.onnx", kModels + "/echo.onnx.json");
    // The echo voice returns the 29 IDs of həlˈoʊ wˈəɹld with their count and the scales.
    EXPECT_EQ(SamplesOf("Hello world"), 29u + 4u);
    Drop(kModel, kConfiguration);
    EXPECT_EQ(SamplesOf("Hello world"), spoken);
}

}  // namespace
