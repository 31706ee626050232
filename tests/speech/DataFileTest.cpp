// Data files that are odd, damaged or changed underfoot: each ends in one clear line and a
// false result, never a wait, a crash or a success in silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "StreamCapture.h"
#include "TavixVocalize.h"
#include "TavixVocalizeShared.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kModels = NARRIX_TEST_MODELS;
const std::string kStored = kModels + "/stored/en_US-hfc_male-medium.onnx";

// The voice whose sound is stored beside its model, copied into the folder; returns the model.
std::string CopyStoredVoice(const TempDir& dir) {
    const std::string model = dir.file("en_US-hfc_male-medium.onnx");
    for (const std::string suffix : {"", ".data", ".json"}) {
        fs::copy_file(kStored + suffix, model + suffix);
    }
    return model;
}

// Runs the step on a thread of its own. A step that waits on the FIFO fails the test, and a
// writer opened on the FIFO lets it go.
bool WithoutWaiting(const std::string& fifo, const std::function<bool()>& step) {
    std::future<bool> result = std::async(std::launch::async, step);
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "waits on " << fifo;
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    return result.get();
}

// What takes a data file's place.
enum class Odd { Fifo, Device, Folder };

void MakeOdd(const std::string& path, Odd odd) {
    fs::remove(path);
    switch (odd) {
        case Odd::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Odd::Device:
            fs::create_symlink("/dev/zero", path);
            break;
        case Odd::Folder:
            fs::create_directory(path);
            break;
    }
}

// Anything but a regular file in a data file's place is refused at once with the line of a file
// that cannot be read: the voice configuration, a dictionary, the model and its stored sound.
TEST(OddDataFiles, AreRefusedAtOnceAsFilesThatCannotBeRead) {
    struct Case {
        const char* file;
        std::string name;  // in the folder
        std::string line;  // P stands for the path
    };
    const std::string model_line =
        "TavixVocalizer ONNX error during CreateSession: cannot read P: "
        "not a regular file\n";
    const Case cases[] = {
        {"voice configuration", "en_US-hfc_male-medium.onnx.json",
         "TavixVocalizer: unable to open JSON file: P\n"},
        {"dictionary", "cmudict.dict", "TavixVocalizer: unable to open pronunciation file: P\n"},
        {"model", "en_US-hfc_male-medium.onnx", model_line},
        {"stored sound", "en_US-hfc_male-medium.onnx.data", model_line},
    };
    for (const Odd odd : {Odd::Fifo, Odd::Device, Odd::Folder}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " / " + std::to_string(static_cast<int>(odd)));
            TempDir dir;
            const std::string model = CopyStoredVoice(dir);
            const std::string path = dir.file(c.name);
            MakeOdd(path, odd);
            StreamCapture capture;
            const bool loaded = WithoutWaiting(path, [&] {
                if (c.name == "cmudict.dict") {
                    TavixPronunciationDictionary dictionary;
                    return TavixVocalizeLoadPronunciations(path, dictionary);
                }
                if (c.name.ends_with(".json")) {
                    TavixVocalizeVoiceConfiguration configuration;
                    return TavixVocalizeLoadJSON(path, configuration);
                }
                TavixVocalizeONNX onnx;
                const bool done =
                    TavixVocalizeInitializeONNX(onnx) && TavixVocalizeLoadModelONNX(onnx, model);
                TavixVocalizeTerminateONNX(onnx);
                return done;
            });
            EXPECT_FALSE(loaded);
            std::string line = c.line;
            line.replace(line.find('P'), 1, path);
            EXPECT_EQ(capture.err(), line);
        }
    }
}

// A dictionary larger than the limit is refused before it is read, whatever lies in it: one
// just past the limit, and one of 5 GiB whose entries lie past 4 GiB (both sparse files).
TEST(OddDataFiles, ADictionaryBeyondTheLimitIsRefusedBeforeItIsRead) {
    TempDir dir;
    TavixPronunciationDictionary dictionary;
    {
        StreamCapture quiet;
        ASSERT_TRUE(
            TavixVocalizeLoadPronunciations(dir.write("small.dict", "ONE W AH1 N\n"), dictionary));
    }
    const std::string entries = "HELLO HH AH0 L OW1\nWORLD W ER1 L D\n";
    for (const std::uintmax_t size : {kTavixPronunciationFileLimit + 1, std::uintmax_t{5} << 30}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("large.dict");
        fs::remove(path);
        {
            std::ofstream file(path, std::ios::binary);
            file.seekp(static_cast<std::streamoff>(size - entries.size()));
            file << entries;
        }
        ASSERT_EQ(fs::file_size(path), size);
        StreamCapture capture;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(TavixVocalizeLoadPronunciations(path, dictionary));
        EXPECT_EQ(capture.err(),
                  "TavixVocalizer: pronunciation file is larger than 256 MiB: " + path + "\n");
        EXPECT_EQ(capture.out(), "");
        // Refused without reading: far quicker than reading 256 MiB.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(dictionary.entries.size(), 1u);
        EXPECT_TRUE(dictionary.entries.contains("ONE"));
    }
}

// A file that grows past the reader's limit while it is read ends there, as too large; one
// within it reads whole.
TEST(OddDataFiles, AFileThatGrowsPastTheLimitWhileItIsReadIsTooLarge) {
    TempDir dir;
    const std::string path = dir.write("growing", std::string(50, 'a'));
    {
        TavixFileReader within(path, 50);
        ASSERT_TRUE(within.readable());
        std::string text;
        while (within.ReadInto(text, 7) > 0) {
        }
        EXPECT_EQ(text, std::string(50, 'a'));
        EXPECT_FALSE(within.too_large());
    }
    EXPECT_TRUE(TavixFileReader(path, 49).too_large());
    EXPECT_FALSE(TavixFileReader(path, 49).readable());

    TavixFileReader reader(path, 100);
    ASSERT_TRUE(reader.readable());
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(100, 'b');
    std::string text;
    while (reader.ReadInto(text, 1 << 20) > 0) {
    }
    EXPECT_TRUE(reader.too_large());
    EXPECT_LE(text.size(), 100u);
}

class StoredSound : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = CopyStoredVoice(dir_);
        data_ = model_ + ".data";
        original_ = ReadFileBytes(data_);
        StreamCapture quiet;
        ASSERT_TRUE(TavixVocalizeInitializeONNX(onnx_));
        ASSERT_TRUE(TavixVocalizeLoadModelONNX(onnx_, model_)) << quiet.err();
    }
    void TearDown() override { TavixVocalizeTerminateONNX(onnx_); }

    bool Synthesize(std::vector<float>& samples) {
        return TavixVocalizeSynthesizeIdsONNX(onnx_, {1, 0, 20, 0, 21, 0, 2}, 0.667f, 1.0f, 0.8f,
                                              samples);
    }
    // Writes the file anew in place, as an update that copies over it does.
    void Restore() const {
        std::ofstream(data_, std::ios::binary | std::ios::in | std::ios::out) << original_;
    }

    TempDir dir_;
    std::string model_, data_, original_;
    TavixVocalizeONNX onnx_;
};

// The stored sound cut short under the session (as an update or a backup tool may do to a
// running program) fails the run with one line instead of ending the process, and so does each
// run while the file stays shorter; once it has its size again the model is loaded anew, and a
// whole file speaks as before.
TEST_F(StoredSound, CutShortUnderTheSessionFailsTheRunAndTheWholeFileSpeaksAgain) {
    EXPECT_EQ(onnx_.stored_sound, data_);
    std::vector<float> before;
    {
        StreamCapture quiet;
        ASSERT_TRUE(Synthesize(before));
    }
    ASSERT_EQ(before.size(), 7u * 200u);

    fs::resize_file(data_, 0);
    std::vector<float> samples = {1.0f};
    StreamCapture capture;
    EXPECT_FALSE(Synthesize(samples));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: the voice's stored sound was cut short: " + data_ + "\n");
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(onnx_.damaged);

    // Still cut: the same line, without asking the runtime.
    capture.clear();
    EXPECT_FALSE(Synthesize(samples));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: the voice's stored sound was cut short: " + data_ + "\n");
    // Its size back but not its sound: the model loads again, and what it says is checked as
    // ever (a voice of zeros fails in the frame).
    fs::resize_file(data_, original_.size());
    capture.clear();
    ASSERT_TRUE(Synthesize(samples)) << capture.err();
    EXPECT_EQ(samples, std::vector<float>(before.size(), 0.0f));
    EXPECT_FALSE(onnx_.damaged);

    fs::resize_file(data_, 0);
    EXPECT_FALSE(Synthesize(samples));
    EXPECT_TRUE(onnx_.damaged);
    Restore();
    capture.clear();
    ASSERT_TRUE(Synthesize(samples)) << capture.err();
    EXPECT_EQ(samples, before);
    EXPECT_FALSE(onnx_.damaged);
    EXPECT_EQ(capture.err(), "");
}

// Cut in the middle, the run that meets the cut fails even though the pages before it are
// whole, and a run that needs only those pages still runs on them.
TEST_F(StoredSound, CutInTheMiddleFailsOnlyTheRunsThatReachTheCut) {
    // Row k of the bank is ID k's samples (800 bytes); the cut lies in the last rows.
    const std::uintmax_t size = fs::file_size(data_);
    fs::resize_file(data_, size - 8192);
    std::vector<float> samples;
    StreamCapture capture;
    EXPECT_TRUE(TavixVocalizeSynthesizeIdsONNX(onnx_, {1, 0, 2}, 1, 1, 1, samples));
    EXPECT_EQ(capture.err(), "");
    const int64_t last = static_cast<int64_t>(size / 800) - 1;
    EXPECT_FALSE(TavixVocalizeSynthesizeIdsONNX(onnx_, {1, last, 2}, 1, 1, 1, samples));
    EXPECT_EQ(capture.err(),
              "TavixVocalizer: the voice's stored sound was cut short: " + data_ + "\n");
}

class DamagedVoice : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = CopyStoredVoice(dir_);
        tavix_ = dir_.write("TavixPronunciations.dict", "NARRIX N AE1 R IH0 K S\n");
        general_ = dir_.write("cmudict.dict", "HELLO HH AH0 L OW1\n");
    }
    void TearDown() override { TavixVocalizerTerminate(vocalizer_); }

    TempDir dir_;
    std::string model_, tavix_, general_;
    TavixVocalizer vocalizer_;
};

// A stored sound of zeros makes only silence, one of 0xFF bytes values that are not numbers:
// both fail the utterance with a line and name the stored sound as the file at fault; the voice
// made whole again speaks and names no file.
TEST_F(DamagedVoice, SilenceOrValuesThatAreNotNumbersFailTheUtterance) {
    struct Case {
        char byte;
        std::string line;
    };
    const Case cases[] = {
        {'\0', "TavixVocalizer: the voice made only silence.\n"},
        {'\xff', "TavixVocalizer: the voice made samples that are not numbers.\n"},
    };
    const std::string data = model_ + ".data";
    const std::string original = ReadFileBytes(data);
    {
        StreamCapture quiet;
        ASSERT_TRUE(
            TavixVocalizerInitialize(vocalizer_, model_, model_ + ".json", tavix_, general_));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // In place, as the session maps it: the running voice reads the new bytes.
        std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out)
            << std::string(original.size(), c.byte);
        std::vector<float> samples = {1.0f};
        StreamCapture capture;
        EXPECT_FALSE(TavixVocalize(vocalizer_, "hello", samples));
        EXPECT_EQ(capture.err(), c.line);
        EXPECT_TRUE(samples.empty());
        EXPECT_EQ(vocalizer_.failed_file, data);
        capture.clear();
        const std::string wav = dir_.file("out.wav");
        EXPECT_FALSE(TavixVocalizeToWAV(vocalizer_, "hello", wav));
        EXPECT_EQ(capture.err(), c.line);
        EXPECT_FALSE(fs::exists(wav));
    }
    std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << original;
    std::vector<float> samples;
    StreamCapture capture;
    EXPECT_TRUE(TavixVocalize(vocalizer_, "hello", samples));
    EXPECT_EQ(capture.err(), "");
    EXPECT_TRUE(vocalizer_.failed_file.empty());
    // A text that fails is no fault of the voice.
    EXPECT_FALSE(TavixVocalize(vocalizer_, "-- !", samples));
    EXPECT_TRUE(vocalizer_.failed_file.empty());
}

}  // namespace
