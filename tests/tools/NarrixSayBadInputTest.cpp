// narrix-say on spoiled program folders and bad input: a clear message and exit status 1 or 2,
// never a signal, a hang or a success, and no output file left behind. Long texts are spoken.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "AddressSpace.h"
#include "ProgramFolder.h"
#include "Prose.h"
#include "RunProgram.h"
#include "WavFile.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

const std::string kConfiguration = "models/en_US-hfc_male-medium.onnx.json";
const std::string kModel = "models/en_US-hfc_male-medium.onnx";

void ReplaceWithFolder(const ProgramFolder& folder, const std::string& name) {
    fs::remove(folder.path() / name);
    fs::create_directory(folder.path() / name);
}

// A FIFO without a writer, which a program that opens it to read waits on for ever.
void ReplaceWithFifo(const ProgramFolder& folder, const std::string& name) {
    fs::remove(folder.path() / name);
    ASSERT_EQ(mkfifo(folder.file(name).c_str(), 0600), 0);
}

// The voice whose sound is stored beside its model (the runtime maps it), in the folder.
void UseStoredVoice(const ProgramFolder& folder) {
    const std::string stored = std::string(NARRIX_TEST_MODELS) + "/stored/" + kModel.substr(7);
    for (const std::string suffix : {"", ".data", ".json"}) {
        fs::copy_file(stored + suffix, folder.file(kModel + suffix),
                      fs::copy_options::overwrite_existing);
    }
}

// The stored voice, its stored sound all of one byte.
void FillStoredSound(const ProgramFolder& folder, char byte) {
    UseStoredVoice(folder);
    const std::string data = folder.file(kModel + ".data");
    const std::size_t size = static_cast<std::size_t>(fs::file_size(data));
    std::ofstream(data, std::ios::binary | std::ios::trunc) << std::string(size, byte);
}

// Rewrites the voice configuration with one change made by a pattern.
void EditConfiguration(const ProgramFolder& folder, const std::string& pattern,
                       const std::string& replacement) {
    const std::string path = folder.file(kConfiguration);
    const std::string edited =
        std::regex_replace(ReadFileBytes(path), std::regex(pattern), replacement);
    ASSERT_NE(edited, ReadFileBytes(path)) << pattern;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << edited;
}

struct Case {
    const char* spoiled;  // what is wrong with the folder or the input
    std::function<void(const ProgramFolder&)> spoil;
    std::vector<std::string> arguments;  // OUT stands for the output file
    int status;
    std::string err;  // DIR/ stands for the program folder; a final "..." matches any rest
    const char* folder_name = "program";
};

TEST(NarrixSayBadInput, EndsWithAMessageAndLeavesNoOutput) {
    const auto nothing = [](const ProgramFolder&) {};
    const std::string usage_rate = "narrix-say: --rate needs a whole number from 1 to 768000\n...";
    const std::string no_folder =
        "narrix-say: cannot find the program's folder, where the data files lie (its name is not "
        "valid Unicode)";
    const std::string general_folder =
        "TavixVocalizer: unable to open pronunciation file: DIR/cmudict.dict\n"
        "TavixVocalizer: cannot load general pronunciation dictionary.\n";
    const Case cases[] = {
        {"the general dictionary is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, "cmudict.dict"); },
         {"-o", "OUT", "--", "hello"},
         1,
         general_folder},
        {"the general dictionary is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, "cmudict.dict"); },
         {"--play", "--", "hello"},
         1,
         general_folder},
        {"the program's dictionary is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, "TavixPronunciations.dict"); },
         {"--phonemes", "hello"},
         1,
         "TavixVocalizer: unable to open pronunciation file: DIR/TavixPronunciations.dict\n"},
        {"the voice configuration is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, kConfiguration); },
         {"--ids", "hello"},
         1,
         "TavixVocalizer: unable to open JSON file: DIR/" + kConfiguration + "\n"},
        {"the voice configuration is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, kConfiguration); },
         {"-o", "OUT", "hello"},
         1,
         "TavixVocalizer: unable to open JSON file: DIR/" + kConfiguration +
             "\nTavixVocalizer: cannot read voice configuration.\n"},
        {"the voice model is a folder",
         [](const ProgramFolder& f) { ReplaceWithFolder(f, kModel); },
         {"-o", "OUT", "hello"},
         1,
         "TavixVocalizer ONNX error during CreateSession: ..."},
        {"the general dictionary is a FIFO",
         [](const ProgramFolder& f) { ReplaceWithFifo(f, "cmudict.dict"); },
         {"-o", "OUT", "--", "Hello world"},
         1,
         general_folder},
        {"the general dictionary is a FIFO",
         [](const ProgramFolder& f) { ReplaceWithFifo(f, "cmudict.dict"); },
         {"--play", "--", "Hello world"},
         1,
         general_folder},
        {"the general dictionary is the endless device",
         [](const ProgramFolder& f) {
             fs::remove(f.path() / "cmudict.dict");
             fs::create_symlink("/dev/zero", f.path() / "cmudict.dict");
         },
         {"-o", "OUT", "--", "Hello world"},
         1,
         general_folder},
        {"the general dictionary is 5 GiB, its entries past 4 GiB",
         [](const ProgramFolder& f) {
             std::ofstream file(f.file("cmudict.dict"), std::ios::binary | std::ios::trunc);
             file.seekp(std::streamoff{5} << 30);
             file << "\nHELLO HH AH0 L OW1\nWORLD W ER1 L D\n";
         },
         {"-o", "OUT", "--", "Hello world"},
         1,
         "TavixVocalizer: pronunciation file is larger than 256 MiB: DIR/cmudict.dict\n"
         "TavixVocalizer: cannot load general pronunciation dictionary.\n"},
        {"the voice configuration is a FIFO",
         [](const ProgramFolder& f) { ReplaceWithFifo(f, kConfiguration); },
         {"-o", "OUT", "--", "Hello world"},
         1,
         "TavixVocalizer: unable to open JSON file: DIR/" + kConfiguration +
             "\nTavixVocalizer: cannot read voice configuration.\n"},
        {"the voice model is a FIFO",
         [](const ProgramFolder& f) { ReplaceWithFifo(f, kModel); },
         {"-o", "OUT", "--", "Hello world"},
         1,
         "TavixVocalizer ONNX error during CreateSession: cannot read DIR/" + kModel +
             ": not a regular file\nTavixVocalizer: cannot load ONNX model.\n"},
        {"the voice's stored sound is a FIFO",
         [](const ProgramFolder& f) {
             UseStoredVoice(f);
             ReplaceWithFifo(f, kModel + ".data");
         },
         {"--play", "--", "Hello world"},
         1,
         "TavixVocalizer ONNX error during CreateSession: cannot read DIR/" + kModel +
             ".data: not a regular file\nTavixVocalizer: cannot load ONNX model.\n"},
        {"the voice's stored sound is zeros",
         [](const ProgramFolder& f) { FillStoredSound(f, '\0'); },
         {"-o", "OUT", "--", "Hello world"},
         1,
         "TavixVocalizer: the voice made only silence.\n"},
        {"the voice's stored sound is 0xFF bytes",
         [](const ProgramFolder& f) { FillStoredSound(f, '\xff'); },
         {"--play", "--", "Hello world"},
         1,
         "TavixVocalizer: the voice made samples that are not numbers.\n"},
        {"the voice's sample rate is 0",
         [](const ProgramFolder& f) {
             EditConfiguration(f, "\"sample_rate\": [0-9]+", "\"sample_rate\": 0");
         },
         {"-o", "OUT", "hello"},
         1,
         "TavixVocalizer: sample_rate is out of range.\n"
         "TavixVocalizer: cannot read voice configuration.\n"},
        {"the voice has no noise scale",
         [](const ProgramFolder& f) { EditConfiguration(f, "\"noise_scale\": [0-9.]+,", ""); },
         {"--ids", "hello"},
         1,
         "narrix-say: cannot read the voice configuration DIR/" + kConfiguration + "\n"},
        {"the voice has no noise scale",
         [](const ProgramFolder& f) { EditConfiguration(f, "\"noise_scale\": [0-9.]+,", ""); },
         {"-o", "OUT", "hello"},
         1,
         "TavixVocalizer: cannot read voice configuration.\n"},
        {"the voice has no noise scale",
         [](const ProgramFolder& f) { EditConfiguration(f, "\"noise_scale\": [0-9.]+,", ""); },
         {"--play", "hello"},
         1,
         "TavixVocalizer: cannot read voice configuration.\n"},
        {"the folder's name is not Unicode",
         nothing,
         {"--play", "hello"},
         1,
         no_folder + "\n",
         "program-\xff"},
        {"the folder's name is not Unicode",
         nothing,
         {"-o", "OUT", "hello"},
         1,
         no_folder + "; name them with --data DIR\n",
         "program-\xff"},
        {"the text holds no word",
         nothing,
         {"-o", "OUT", "--", "-- !"},
         1,
         "TavixVocalizer: no speakable text found.\n"},
        {"the WAV file's folder is missing",
         nothing,
         {"-o", "DIR/none/out.wav", "hello"},
         1,
         "TavixVocalizer: unable to create WAV file: DIR/none/out.wav\n"},
        {"the test tone's rate is 0",
         nothing,
         {"--test-tone", "OUT", "--rate", "0"},
         2,
         usage_rate},
        {"the test tone's rate is past any device",
         nothing,
         {"--test-tone", "OUT", "--rate", "768001"},
         2,
         usage_rate},
        {"the test tone's rate is the largest integer",
         nothing,
         {"--test-tone", "OUT", "--rate", "2147483647"},
         2,
         usage_rate},
    };
    setenv("NARRIX_AUDIO", "null", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spoiled + (" / " + testing::PrintToString(c.arguments)));
        ProgramFolder folder(c.folder_name);
        folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
        const std::string say = folder.AddProgram(NARRIX_SAY);
        c.spoil(folder);
        const std::string dir = folder.path().string() + "/";
        const std::string out = folder.file("out.wav");
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument == "OUT") argument = out;
            if (argument.rfind("DIR/", 0) == 0) argument = dir + argument.substr(4);
        }
        const ProgramResult r = RunProgram(say, arguments, {}, seconds(60));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string err = std::regex_replace(c.err, std::regex("DIR/"), dir);
        if (err.size() >= 3 && err.compare(err.size() - 3, 3, "...") == 0) {
            EXPECT_EQ(r.err.substr(0, err.size() - 3), err.substr(0, err.size() - 3));
        } else {
            EXPECT_EQ(r.err, err);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
            EXPECT_EQ(entry.path().filename().string().find("out.wav"), std::string::npos)
                << entry.path();
        }
    }
    unsetenv("NARRIX_AUDIO");
}

// A folder of data files: the given voice, and dictionaries beside it.
class LongText : public ::testing::Test {
protected:
    void UseVoice(const std::string& model, const std::string& configuration,
                  const std::string& dictionaries) {
        data_.LinkFrom(dictionaries, {"cmudict.dict", "TavixPronunciations.dict"});
        fs::create_symlink(model, data_.path() / kModel);
        if (fs::exists(model + ".data")) {  // the stored sound the model names
            fs::create_symlink(model + ".data", data_.path() / (kModel + ".data"));
        }
        fs::copy_file(configuration, data_.path() / kConfiguration);
    }
    std::string Data() const { return data_.path().string(); }

    ProgramFolder data_;
    const std::string out_ = data_.file("out.wav");
};

// A text far longer than the desktop program's buffer is spoken piece by piece, so that it
// needs no more memory than a short one: 200,000 characters under a 3 GB address-space limit.
TEST_F(LongText, IsSpokenIntoAValidWavUnderAnAddressSpaceLimit) {
    if (const char* reason = AddressSpaceLimitUnavailable()) GTEST_SKIP() << reason;
    UseVoice(std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx",
             std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx.json",
             NARRIX_PROGRAM_DIR);
    const std::string text = Prose(200000);
    const ProgramResult r = RunProgram(
        "/usr/bin/prlimit",
        {"--as=" + std::to_string(3ull << 30), "--", NARRIX_SAY, "--data", Data(), "-o", out_},
        text, seconds(600));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const WavFile wav = WavFile::Read(out_);
    EXPECT_TRUE(wav.IsCanonicalMono16());
    EXPECT_EQ(wav.sample_rate(), 16000u);
    // Everyday speech: 10 to 30 characters a second.
    const double seconds_spoken = static_cast<double>(wav.sample_count()) / wav.sample_rate();
    EXPECT_GT(seconds_spoken, text.size() / 30.0);
    EXPECT_LT(seconds_spoken, text.size() / 10.0);
}

// A long text needs the memory of a sentence, not of the text: under an address-space limit in
// which one utterance of it cannot be made (an hour of speech, whose samples alone need about
// 240 MB, under 300 MB), it is spoken whole.
TEST_F(LongText, NeedsTheMemoryOfASentenceOnly) {
    if (const char* reason = AddressSpaceLimitUnavailable()) GTEST_SKIP() << reason;
    UseVoice(std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx",
             std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx.json",
             NARRIX_PROGRAM_DIR);
    const std::string text = Prose(60000);
    const ProgramResult r = RunProgram(
        "/usr/bin/prlimit",
        {"--as=" + std::to_string(300u << 20), "--", NARRIX_SAY, "--data", Data(), "-o", out_},
        text, seconds(300));
    EXPECT_EQ(r.signal, 0);
    ASSERT_EQ(r.status, 0) << r.err;
    const WavFile wav = WavFile::Read(out_);
    EXPECT_TRUE(wav.IsCanonicalMono16());
    const double seconds_spoken = static_cast<double>(wav.sample_count()) / wav.sample_rate();
    EXPECT_GT(seconds_spoken, text.size() / 30.0);
}

// The runtime once read the command line in a way that overflowed the stack from about 30 KB:
// every text the shell can pass must be spoken, as one argument of up to 128 KiB or as many.
// The program runs as from a user's shell: without the switch the engine set in this process,
// and without the variable by which build machines turn the runtime's reporting off.
TEST_F(LongText, OnTheCommandLineIsSpoken) {
    UseVoice(std::string(NARRIX_TEST_MODELS) + "/echo.onnx",
             std::string(NARRIX_TEST_MODELS) + "/echo.onnx.json", NARRIX_SERVICE_TEST_DIR);
    struct Unset {
        std::string name;
        std::optional<std::string> value;
        explicit Unset(const char* variable) : name(variable) {
            if (const char* old = getenv(variable)) value = old;
            unsetenv(variable);
        }
        ~Unset() {
            if (value) setenv(name.c_str(), value->c_str(), 1);
        }
    } unset_switch("ORT_DISABLE_TELEMETRY"), unset_ci("CI");
    for (const std::size_t arguments : {1, 12}) {
        std::vector<std::string> command = {"--data", Data(), "-o", out_, "--"};
        for (std::size_t k = 0; k < arguments; ++k) command.push_back(std::string(120000, 'b'));
        const ProgramResult r = RunProgram(NARRIX_SAY, command, {}, seconds(300));
        EXPECT_EQ(r.signal, 0);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(WavFile::Read(out_).IsCanonicalMono16());
    }
}

// The voice's stored sound cut short while a long text is spoken (an update or a backup tool
// can do this to a running program): the text fails with the engine's one line, the process
// ends normally, and no partial file is left.
TEST_F(LongText, WhoseStoredSoundIsCutShortWhileSpokenFailsAndLeavesNoFile) {
    UseVoice(std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx",
             std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx.json",
             NARRIX_PROGRAM_DIR);
    const std::string data = data_.file(kModel + ".data");
    fs::remove(data);
    fs::copy_file(std::string(NARRIX_VOICE_DIR) + "/en_US-hfc_male-medium.onnx.data", data);
    // The partial output, opened before the voice is loaded, and its size: past its header once
    // a piece of speech has been written.
    const auto partial = [&](uintmax_t at_least) {
        for (const fs::directory_entry& entry : fs::directory_iterator(data_.path())) {
            std::error_code error;
            if (entry.path().filename().string().find("out.wav") != std::string::npos &&
                entry.file_size(error) >= at_least && !error) {
                return true;
            }
        }
        return false;
    };
    // Many pieces: the file is cut once the first has been written, while the rest are made.
    std::future<ProgramResult> run = std::async(std::launch::async, [&] {
        return RunProgram(NARRIX_SAY, {"--data", Data(), "-o", out_}, Prose(150000), seconds(300));
    });
    while (!partial(45) &&
           run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    ASSERT_TRUE(partial(45)) << "the text was spoken before the cut";
    fs::resize_file(data, 4096);
    const ProgramResult r = run.get();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TavixVocalizer: the voice's stored sound was cut short: " + data + "\n");
    EXPECT_FALSE(partial(0));
}

// A piece that fails stops the whole text, and the file that was there stays as it was.
TEST_F(LongText, AFailingPieceLeavesTheOldFile) {
    UseVoice(std::string(NARRIX_TEST_MODELS) + "/echo.onnx",
             std::string(NARRIX_TEST_MODELS) + "/echo.onnx.json", NARRIX_SERVICE_TEST_DIR);
    std::ofstream(out_) << "an older recording";
    std::string text;
    while (text.size() < 70000) text += "hello world. ";
    text += "\n\n'";
    const ProgramResult r = RunProgram(NARRIX_SAY, {"--data", Data(), "-o", out_}, text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "TavixVocalizer: cannot vocalize word: '\n");
    EXPECT_EQ(ReadFileBytes(out_), "an older recording");
    for (const fs::directory_entry& entry : fs::directory_iterator(data_.path())) {
        EXPECT_NE(entry.path().extension(), ".part");
    }
}

}  // namespace
