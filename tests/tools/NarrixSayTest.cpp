#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"

namespace {

const std::string kSay = NARRIX_SAY;
const std::string kModels = NARRIX_TEST_MODELS;
const std::string kProgramDir = NARRIX_PROGRAM_DIR;

TEST(NarrixSay, WritesTheTestTone) {
    TempDir dir;
    const ProgramResult r =
        RunProgram(kSay, {"--test-tone", dir.file("tone.wav"), "--rate", "8000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(dir.file("tone.wav")).size(), 16044u);
}

TEST(NarrixSay, ExitStatus) {
    TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--phonemes", "--help"}, 0},
        {{}, 2},
        {{"hello"}, 2},
        {{"--bogus"}, 2},
        {{"-x", "hello"}, 2},
        {{"--test-tone"}, 2},
        {{"--test-tone", dir.file("x.wav"), "--rate", "fast"}, 2},
        {{"--test-tone", dir.file("x.wav"), "hello"}, 2},
        {{"--phonemes", "--rate", "8000", "hello"}, 2},
        {{"--phonemes", "--ids", "hello"}, 2},
        {{"--normalize", "-o", dir.file("x.wav"), "hello"}, 2},
        {{"--normalize", "--no-normalize", "hello"}, 2},
        {{"-o"}, 2},
        {{"--phonemes", "--data"}, 2},
        {{"--test-tone", dir.file("no/such/dir.wav")}, 1},
        {{"--test-tone", dir.file("negative.wav"), "--rate", "-1"}, 2},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunProgram(kSay, c.arguments);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.arguments) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("usage: narrix-say"), std::string::npos);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("negative.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.wav")));
    EXPECT_NE(RunProgram(kSay, {"--help"}).out.find("--no-normalize"), std::string::npos);
}

TEST(NarrixSay, NormalizeNeedsNoDataFiles) {
    struct Case {
        std::vector<std::string> text;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"It costs $3.50, or 3.5 dollars."},
         "It costs Three dollars and fifty cents, or Three point five dollars.\n",
         ""},
        {{"$1,234,567.89"},
         "One million two hundred thirty four thousand five hundred sixty seven dollars and "
         "eighty nine cents\n",
         ""},
        {{"--", "-2.5%", "and", "-$5"},
         "Minus two point five percent and -Five dollars and no cents\n",
         ""},
        {{"$", "5"}, "$ Five\n", "TavixVocalizer: selected text is not numeric.\n"},
        {{""}, "\n", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--normalize", "--data", "/nonexistent"};
        arguments.insert(arguments.end(), c.text.begin(), c.text.end());
        const ProgramResult r = RunProgram(kSay, arguments);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(c.text);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(NarrixSay, TextComesFromStandardInputWithoutArguments) {
    struct Case {
        std::string input;
        std::string out;
    };
    const Case cases[] = {
        {"$12.50\n", "Twelve dollars and fifty cents\n"},
        {"1\r\n2\n\n", "One\r\nTwo\n\n"},
        {"no line end 7", "no line end Seven\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunProgram(kSay, {"--normalize"}, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

// The real dictionaries beside the program (no voice is needed for phonemes).
TEST(NarrixSay, PhonemesWithTheDictionariesBesideTheProgram) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"Hello, world!"}, "həlˈoʊ wˈəɹld\n"},
        {{"--no-normalize", "XYZ", "R2D2"}, "ˈɛks wˈaɪ zˈi ˈɑɹ tˈu dˈi tˈu\n"},
        {{"Narrix's", "PDF"}, "nˈæɹɪksɪz pˌidˌiˈɛf\n"},
        {{"R2D2"}, "ˈɑɹ tˈu dˈi tˈu\n"},
        {{"$5"}, "fˈaɪv dˈɑləɹz ənd nˈoʊ sˈɛnts\n"},
    };
    ASSERT_TRUE(std::filesystem::exists(kProgramDir + "/cmudict.dict"));
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--phonemes"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult r = RunProgram(kSay, arguments);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(c.arguments) << r.err;
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.arguments);
        EXPECT_EQ(r.err, "");
    }
}

// Ordinals, plural numbers, times, dates, fractions, codes, units, abbreviations, words glued
// to numbers or written as identifiers, quoted words, typographic apostrophes, accented
// letters, plurals and compounds read as the words they stand for (the gaps between words
// aside: the own dictionary holds some glued words, fiveMinus, whole).
TEST(NarrixSay, EverydayTextReadsAsItsWords) {
    const auto ungapped = [](std::string phonemes) {
        phonemes.erase(std::remove(phonemes.begin(), phonemes.end(), ' '), phonemes.end());
        return phonemes;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"the 3rd floor, 1st and 21st, the 100th",
         "the third floor first and twenty first the one hundredth"},
        {"the 1990s and 6s", "the one thousand nine hundred nineties and sixes"},
        {"call 555-0147", "call five hundred fifty five minus zero one four seven"},
        {"at 3:30, 8:05 and 2:00", "at three thirty eight oh five and two o'clock"},
        {"on 10/13/2023", "on october thirteenth two thousand twenty three"},
        {"1/2 cup and 1 1/2 cups", "one half cup and one and one half cups"},
        {"(212) 555-0199, code 0381",
         "two one two five hundred fifty five minus zero one nine nine code zero three eight one"},
        {"5kg, 2.3 kg and 10am", "five kilograms two point three kilograms and ten am"},
        {"Apt. 3B, 18 Elm St., Oct. 13", "apartment three b eighteen elm street october thirteen"},
        {"an F-16", "an f sixteen"},
        {"abc123", "abc one hundred twenty three"},
        {"a KeyError in getUserName", "a key error in get username"},
        {"set 'timeout' to 'yes'", "set timeout to yes"},
        {"the artist\xE2\x80\x99s caf\xC3\xA9, na\xC3\xAFve", "the artist's cafe naive"},
    };
    for (const auto& [written, words] : cases) {
        const ProgramResult read = RunProgram(kSay, {"--phonemes", "--", written});
        const ProgramResult said = RunProgram(kSay, {"--phonemes", "--", words});
        EXPECT_EQ(read.status, 0) << written << read.err;
        EXPECT_EQ(ungapped(read.out), ungapped(said.out)) << written;
        EXPECT_EQ(read.err, "");
    }
    // Compounds of the dictionaries' words are words of the own dictionary, and plurals of
    // their words are read as those words: neither is spelled.
    const ProgramResult r = RunProgram(kSay, {"--phonemes", "--verbose", "--",
                                              "docstring datetime bytestring subprocesses "
                                              "submodules multicast initializer breakpoint "
                                              "dialogs DIALOGS"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* word : {"docstring", "datetime", "bytestring", "subprocesses", "submodules",
                             "multicast", "initializer", "breakpoint"}) {
        EXPECT_NE(r.out.find("  " + std::string(word) + " : Tavix\n"), std::string::npos) << word;
    }
    EXPECT_NE(r.out.find("  dialogs : General\n  DIALOGS : General\n"), std::string::npos);
}

// A data folder with small dictionaries and the echo voice under the default voice's names.
class NarrixSayData : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("cmudict.dict", "HELLO HH AH0 L OW1\nWORLD W ER1 L D\n");
        dir_.write("TavixPronunciations.dict", "NARRIX N AE1 R IH0 K S\n");
    }
    void AddVoice(bool with_model) {
        std::filesystem::create_directories(dir_.path() / "models");
        std::filesystem::copy_file(kModels + "/echo.onnx.json", Data("models/" + kVoice + ".json"));
        if (with_model) {
            std::filesystem::copy_file(kModels + "/echo.onnx", Data("models/" + kVoice));
        }
    }
    std::string Data(const std::string& name) const { return dir_.file(name); }
    ProgramResult Say(std::vector<std::string> arguments, const std::string& input = {}) const {
        arguments.insert(arguments.begin(), {"--data", dir_.path().string()});
        return RunProgram(kSay, arguments, input);
    }

    const std::string kVoice = "en_US-hfc_male-medium.onnx";
    TempDir dir_;
};

TEST_F(NarrixSayData, IdsAreTheVoicesFramedIds) {
    AddVoice(false);
    TavixVocalizeVoiceConfiguration voice;
    ASSERT_TRUE(TavixVocalizeLoadJSON(kModels + "/echo.onnx.json", voice));
    std::string expected;
    for (const char* symbol :
         {"^", "_", "h", "_", "ə", "_", "l", "_", "ˈ", "_", "o", "_", "ʊ", "_", " ", "_",
          "n", "_", "ˈ", "_", "æ", "_", "ɹ", "_", "ɪ", "_", "k", "_", "s", "_", "$"}) {
        expected +=
            (expected.empty() ? "" : " ") + std::to_string(voice.phoneme_id_map.at(symbol).at(0));
    }
    const ProgramResult r = Say({"--ids"}, "hello Narrix\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected + "\n");
    EXPECT_EQ(r.err, "");
}

// The illustrative map of the phoneme-ID encoding: "^" 1, "_" 0, "$" 2, h 20, i 21.
TEST_F(NarrixSayData, IdsOfTheIllustrativeMap) {
    std::filesystem::create_directories(dir_.path() / "models");
    dir_.write("models/" + kVoice + ".json",
               R"({"audio": {"sample_rate": 22050},
                   "inference": {"noise_scale": 0.667, "length_scale": 1, "noise_w": 0.8},
                   "phoneme_id_map": {"^": [1], "_": [0], "$": [2], "h": [20], "i": [21]}})");
    dir_.write("cmudict.dict", "HE HH IY0\n");
    ProgramResult r = Say({"--ids", "he"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 0 20 0 21 0 2\n");
    r = Say({"--ids", "he", "he"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TavixVocalizer: phoneme not found in model map:  \n");
}

TEST_F(NarrixSayData, WavSpeaksTheTextWithTheVoice) {
    AddVoice(true);
    const std::string wav = Data("hello.wav");
    const ProgramResult r = Say({"-o", wav, "hello"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "narrix-say: wrote " + wav + "\n");
    // The echo voice returns the 15 framed IDs of həlˈoʊ with their count and three scales.
    EXPECT_EQ(ReadFileBytes(wav).size(), 44u + 2u * 19u);
}

TEST_F(NarrixSayData, VerboseShowsTheEnginesProgressLines) {
    AddVoice(true);
    const std::string tavix = Data("TavixPronunciations.dict"), general = Data("cmudict.dict");
    const std::string loaded = "Loaded 1 pronunciations from " + tavix +
                               "\nLoaded 2 pronunciations from " + general + "\n";
    ProgramResult r = Say({"--verbose", "--phonemes", "hello", "Narrix"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, loaded + "  hello : General\n  Narrix : Tavix\nhəlˈoʊ nˈæɹɪks\n");
    r = Say({"--phonemes", "hello", "Narrix"});
    EXPECT_EQ(r.out, "həlˈoʊ nˈæɹɪks\n");

    r = Say({"--verbose", "-o", Data("out.wav"), "hello"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(loaded + "  hello : General\nONNX generated 19 audio samples.\n"),
              std::string::npos)
        << r.out;
    r = Say({"-o", Data("out.wav"), "hello"});
    EXPECT_EQ(r.out, "narrix-say: wrote " + Data("out.wav") + "\n");
}

TEST_F(NarrixSayData, EachModeLoadsOnlyWhatItNeeds) {
    const std::string json = Data("models/" + kVoice + ".json"), model = Data("models/" + kVoice);
    ProgramResult r = Say({"--phonemes", "hello"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Say({"--ids", "hello"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TavixVocalizer: unable to open JSON file: " + json + "\n");
    EXPECT_EQ(r.out, "");

    AddVoice(false);
    r = Say({"--ids", "hello"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Say({"-o", Data("out.wav"), "hello"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("TavixVocalizer: cannot load ONNX model.\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Data("out.wav")));

    std::filesystem::remove(Data("cmudict.dict"));
    r = Say({"--phonemes", "hello"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "TavixVocalizer: unable to open pronunciation file: " + Data("cmudict.dict") + "\n");
}

TEST_F(NarrixSayData, EngineFailuresExitWithOne) {
    AddVoice(true);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"--phonemes", "!!!"}, "TavixVocalizer: no speakable text found.\n"},
        {{"--ids", "--no-normalize", "hello", "'"}, "TavixVocalizer: cannot vocalize word: '\n"},
        {{"-o", Data("out.wav"), "--", "--"}, "TavixVocalizer: no speakable text found.\n"},
        {{"--phonemes", "1000000000000000", "''"},
         "TavixVocalizer: Cannot parse numbers with more than 15 digits without a permit from "
         "Ambrose Tidwell.\nTavixVocalizer: cannot vocalize word: ''\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Say(c.arguments);
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.arguments);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(Data("out.wav")));
}

// --prepare-voice leaves the model as the runtime's basic graph optimisations make it: the test
// tone voice loses its foldable nodes and speaks the same samples; preparing it again, or the
// default voice the build prepared, changes no byte; a model that does not load stays as it was.
TEST_F(NarrixSayData, APreparedVoiceSpeaksTheSameSamples) {
    std::filesystem::create_directories(dir_.path() / "models");
    std::filesystem::copy_file(kModels + "/tone.onnx.json", Data("models/" + kVoice + ".json"));
    std::filesystem::copy_file(kModels + "/tone.onnx", Data("models/" + kVoice));
    const ProgramResult before = Say({"-o", Data("before.wav"), "hello narrix"});
    ASSERT_EQ(before.status, 0) << before.err;

    const ProgramResult r = RunProgram(kSay, {"--prepare-voice", Data("models/" + kVoice)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "narrix-say: prepared " + Data("models/" + kVoice) + "\n");
    const std::string prepared = ReadFileBytes(Data("models/" + kVoice));
    EXPECT_NE(prepared, ReadFileBytes(kModels + "/tone.onnx"));
    EXPECT_FALSE(std::filesystem::exists(Data("models/" + kVoice + ".prepared")));
    const ProgramResult after = Say({"-o", Data("after.wav"), "hello narrix"});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(ReadFileBytes(Data("after.wav")), ReadFileBytes(Data("before.wav")));

    ASSERT_EQ(RunProgram(kSay, {"--prepare-voice", Data("models/" + kVoice)}).status, 0);
    EXPECT_EQ(ReadFileBytes(Data("models/" + kVoice)), prepared);

    ProgramFolder voice;
    voice.CopyFrom(kProgramDir, {"models/" + kVoice, "models/" + kVoice + ".data"});
    ASSERT_EQ(RunProgram(kSay, {"--prepare-voice", voice.file("models/" + kVoice)}).status, 0);
    EXPECT_TRUE(ReadFileBytes(voice.file("models/" + kVoice)) ==
                ReadFileBytes(kProgramDir + "/models/" + kVoice));

    dir_.write("models/broken.onnx", "not a model");
    const ProgramResult broken = RunProgram(kSay, {"--prepare-voice", Data("models/broken.onnx")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.err.rfind("TavixVocalizer ONNX error during CreateSession: ", 0), 0u)
        << broken.err;
    EXPECT_EQ(ReadFileBytes(Data("models/broken.onnx")), "not a model");
    EXPECT_FALSE(std::filesystem::exists(Data("models/broken.onnx.prepared")));
    EXPECT_EQ(RunProgram(kSay, {"--prepare-voice", Data("x.onnx"), "text"}).status, 2);
}

}  // namespace
