#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "RunProgram.h"
#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TempDir.h"
#include "WavFile.h"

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
        {{"-o", dir.file("x.wav"), "--speed", "49", "hello"}, 2},
        {{"-o", dir.file("x.wav"), "--speed", "251", "hello"}, 2},
        {{"-o", dir.file("x.wav"), "--speed", "fast", "hello"}, 2},
        {{"-o", dir.file("x.wav"), "--speed", "", "hello"}, 2},
        {{"--phonemes", "--speed", "120", "hello"}, 2},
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

// --speed gives the voice its own length scale times 100 / PERCENT; the echo voice says back the
// scales it was given, the length scale as its second-last sample.
TEST_F(NarrixSayData, SpeedScalesTheLengthScaleTheVoiceIsGiven) {
    AddVoice(true);
    const struct {
        const char* speed;
        int16_t length_scale;  // 16-bit: the scale times 32767, truncated
    } cases[] = {{"100", 32767}, {"125", 26213}, {"200", 16383}, {"250", 13106}};
    const std::string wav = Data("speed.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        const ProgramResult r = Say({"-o", wav, "--speed", c.speed, "hello"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = ReadFileBytes(wav);
        ASSERT_EQ(bytes.size(), 44u + 2u * 19u);
        int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + bytes.size() - 4, 2);
        EXPECT_EQ(sample, c.length_scale);
    }
    // Without --speed, the voice's own.
    ASSERT_EQ(Say({"-o", wav, "hello"}).status, 0);
    const std::string bytes = ReadFileBytes(wav);
    int16_t sample = 0;
    std::memcpy(&sample, bytes.data() + bytes.size() - 4, 2);
    EXPECT_EQ(sample, 32767);
}

// The samples the engine makes of one text as one utterance, in 16-bit form: what the WAV
// writer writes of them.
class NarrixSaySpeech : public NarrixSayData {
protected:
    void SetUp() override {
        NarrixSayData::SetUp();
        AddVoice(true);
        ASSERT_TRUE(TavixVocalizerInitialize(
            engine_, Data("models/" + kVoice), Data("models/" + kVoice + ".json"),
            Data("TavixPronunciations.dict"), Data("cmudict.dict")));
    }
    void TearDown() override { TavixVocalizerTerminate(engine_); }
    std::string UtteranceWav(const std::string& text) {
        const std::string path = Data("utterance.wav");
        StreamCapture quiet;
        EXPECT_TRUE(TavixVocalizeToWAV(engine_, text, path));
        return ReadFileBytes(path);
    }
    // Runs narrix-say through a shell, its standard output a new regular file.
    ProgramResult SayIntoFile(const std::vector<std::string>& arguments, const std::string& file,
                              const std::string& input = {}) {
        std::vector<std::string> command = {"-c", "exec \"$0\" \"$@\" > \"" + file + "\"", kSay,
                                            "--data", dir_.path().string()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return RunProgram("/bin/sh", command, input);
    }
    TavixVocalizer engine_;
};

// A text of one sentence is one utterance, written as the engine writes it, byte for byte,
// whether into a file, into a pipe or into standard output that is a regular file.
TEST_F(NarrixSaySpeech, ASentenceKeepsItsBytesWhereverItGoes) {
    for (const std::string text : {"hello world", "  hello world.  ", "hello\nworld!"}) {
        SCOPED_TRACE(text);
        const std::string expected = UtteranceWav(text);
        ASSERT_TRUE(WavFile(expected).IsCanonicalMono16());
        const std::string wav = Data("said.wav");
        EXPECT_EQ(Say({"-o", wav, "--", text}).status, 0);
        EXPECT_EQ(ReadFileBytes(wav), expected);
        const ProgramResult piped = Say({"-o", "/dev/stdout", "--", text});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, expected);
        const std::string file = Data("stdout.wav");
        EXPECT_EQ(SayIntoFile({"-o", "/dev/stdout", "--", text}, file).status, 0);
        EXPECT_EQ(ReadFileBytes(file), expected);
        // One line end at the end of standard input is not part of the text.
        EXPECT_EQ(Say({"-o", wav}, text + "\n").status, 0);
        EXPECT_EQ(ReadFileBytes(wav), expected);
    }
}

// A longer text is spoken sentence by sentence: its samples are those of its sentences, one
// after another. A file gets the canonical header; a pipe, which cannot seek back, the streamed
// one (both sizes 0xFFFFFFFF) before the same samples, and nothing else on standard output;
// standard output that is a regular file gets its true sizes.
TEST_F(NarrixSaySpeech, ALongerTextStreamsIntoAPipe) {
    const std::string text = "Hello world. World hello!\n\nhello\nworld? Hello";
    std::string samples;
    for (const char* sentence : {"Hello world.", "World hello!", "hello\nworld?", "Hello"}) {
        samples += UtteranceWav(sentence).substr(44);
    }
    const std::string wav = Data("said.wav");
    const ProgramResult written = Say({"-o", wav}, text);
    ASSERT_EQ(written.status, 0) << written.err;
    const WavFile file = WavFile::Read(wav);
    EXPECT_TRUE(file.IsCanonicalMono16());
    EXPECT_EQ(file.bytes.substr(44), samples);

    const ProgramResult piped = Say({"-o", "/dev/stdout"}, text);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    ASSERT_EQ(piped.out.size(), 44 + samples.size());
    const WavFile streamed(piped.out);
    EXPECT_EQ(streamed.riff_size(), 0xFFFFFFFFu);
    EXPECT_EQ(streamed.data_size(), 0xFFFFFFFFu);
    EXPECT_EQ(piped.out.substr(0, 4), "RIFF");
    EXPECT_EQ(piped.out.substr(8, 28), file.bytes.substr(8, 28));
    EXPECT_EQ(piped.out.substr(36, 4), "data");
    EXPECT_EQ(piped.out.substr(44), samples);

    const std::string out_file = Data("stdout.wav");
    EXPECT_EQ(SayIntoFile({"-o", "/dev/stdout"}, out_file, text).status, 0);
    EXPECT_EQ(ReadFileBytes(out_file), file.bytes);

    // As the desktop program speaks a copy: the whole text one utterance.
    const ProgramResult whole = Say({"--one-utterance", "-o", "/dev/stdout"}, text + "\n");
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, UtteranceWav(text));
    EXPECT_EQ(Say({"--one-utterance", "--ids", "hello"}).status, 2);
}

// The first sentence is heard while the rest of the text is still to come: with standard input
// a pipe that stays open once the next sentence has begun, its sound arrives on standard
// output; the rest follows once written.
TEST_F(NarrixSaySpeech, TheFirstSentenceComesBeforeTheTextEnds) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string data = dir_.path().string();
    std::vector<char*> argv = {const_cast<char*>(kSay.c_str()),  const_cast<char*>("--data"),
                               const_cast<char*>(data.c_str()),  const_cast<char*>("-o"),
                               const_cast<char*>("/dev/stdout"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, kSay.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    const auto read_until = [&](std::string& into, std::size_t size) {
        char buffer[4096];
        pollfd ready = {out[0], POLLIN, 0};
        while (into.size() < size && poll(&ready, 1, 60000) > 0) {
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) break;
            into.append(buffer, static_cast<std::size_t>(got));
        }
    };
    const std::string first = "Hello world.\n\nWorld", rest = " hello.\n";
    ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::string stream;
    const std::string first_samples = UtteranceWav("Hello world.").substr(44);
    read_until(stream, 44 + first_samples.size());
    EXPECT_EQ(stream.substr(44), first_samples);
    ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(in[1]);
    read_until(stream, SIZE_MAX);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(stream.substr(44), first_samples + UtteranceWav("World hello.").substr(44));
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
