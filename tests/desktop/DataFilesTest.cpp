// The controller with data files that are odd, damaged or changed underfoot: the program keeps
// running and closes when asked, speech fails with the engine's one line, and the tooltip names
// the file at fault.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ControllerSupport.h"
#include "ProgramFolder.h"
#include "ScenePrograms.h"
#include "StreamCapture.h"

namespace {

namespace fs = std::filesystem;
using namespace ControllerTest;
using NarrixTest::IconGesture;
using Kind = NarrixTest::AudioEvent::Kind;

const std::string kWorkerFailed =
    "SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n";
const std::string kModel = "models/en_US-hfc_male-medium.onnx";

class DataFiles : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        program_.CopyFrom(NARRIX_SERVICE_TEST_DIR);
        NarrixTest::SetModuleFileName(program_.file("narrix"));
    }
    void TearDown() override {
        NarrixVocalizeStop();
        ControllerTestBase::TearDown();
    }
    // The voice whose sound is stored beside its model, which the runtime maps.
    void UseStoredVoice() {
        const std::string stored = std::string(NARRIX_TEST_MODELS) + "/stored/" + kModel.substr(7);
        for (const std::string suffix : {"", ".data", ".json"}) {
            fs::copy_file(stored + suffix, program_.file(kModel + suffix),
                          fs::copy_options::overwrite_existing);
        }
    }
    // The tooltip, brought up to date by the pointer on the icon.
    std::u16string Tooltip() {
        EXPECT_TRUE(NarrixTest::UseNotifyIcon(controller_.Window(), 1, IconGesture::Hover));
        EXPECT_TRUE(NarrixTest::Settle());
        const std::vector<NarrixTest::NotifyIconRecord> icons = NarrixTest::NotifyIcons();
        return icons.size() == 1 ? icons[0].tip : u"";
    }
    // The worker tells no one of its state: it is polled.
    static bool AwaitStartState(LONG state) {
        const auto deadline = std::chrono::steady_clock::now() + kSafety;
        while (NarrixVocalizeStartState() != state && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return NarrixVocalizeStartState() == state;
    }
    // Ctrl+C on the text in an editor in front.
    void SpeakFromEditor(NarrixTest::Editor& editor, const std::u16string& text) {
        editor.SetText(text);
        CopyCapture();
    }

    ProgramFolder program_;
};

// A FIFO (no writer) in place of a data file: the speech worker is refused the file at once
// instead of waiting on it, the tooltip says which file cannot be read, and a close request
// ends the program.
TEST_F(DataFiles, AFifoInPlaceOfADataFileIsRefusedAndTheProgramStillCloses) {
    struct Case {
        std::string file;
        std::u16string tip;
    };
    const Case cases[] = {
        {"cmudict.dict", u"Narrix\nNo speech: cmudict.dict cannot be read"},
        {kModel + ".json",
         u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx.json cannot be read"},
        {kModel, u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramFolder folder;
        folder.CopyFrom(NARRIX_SERVICE_TEST_DIR);
        const std::string fifo = folder.file(c.file);
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        NarrixTest::SetModuleFileName(folder.file("narrix"));
        NarrixTest::StartDebugCapture();
        StreamCapture quiet;
        controller_.Start();
        const bool refused = NarrixTest::WaitForDebugMessage(kWorkerFailed, 1, kSafety);
        if (!refused) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a waiting worker go
        EXPECT_TRUE(refused) << "the worker waits on the FIFO";
        EXPECT_EQ(Tooltip(), c.tip);
        EXPECT_EQ(controller_.Close(), 0);
        NarrixTest::ResetDesktop();
    }
}

// The stored sound cut short, or overwritten with zeros, while the program runs (as an update
// or a backup tool may do): the program lives on, the utterance fails with the engine's one
// line and plays nothing, and the tooltip names the stored sound; once the file is whole again
// the next text is spoken and the tooltip says so.
TEST_F(DataFiles, AStoredSoundDamagedUnderfootFailsTheUtteranceAndTheTooltipNamesIt) {
    struct Case {
        const char* damage;
        std::string line;  // P stands for the stored sound's path
    };
    const Case cases[] = {
        {"cut short", "TavixVocalizer: the voice's stored sound was cut short: P\n"},
        {"zeros", "TavixVocalizer: the voice made only silence.\n"},
    };
    UseStoredVoice();
    const std::string data = program_.file(kModel + ".data");
    const std::string whole = ReadFileBytes(data);
    StreamCapture capture;
    controller_.Start();
    ASSERT_TRUE(AwaitStartState(NARRIX_SPEECH_READY));
    NarrixTest::Editor editor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        const std::size_t sessions = NarrixTest::AudioSessions().size();
        if (std::string(c.damage) == "cut short") {
            fs::resize_file(data, 0);
        } else {
            std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out)
                << std::string(whole.size(), '\0');
        }
        capture.clear();
        SpeakFromEditor(editor, u"zebrafish hello");
        ASSERT_TRUE(AwaitStartState(NARRIX_SPEECH_DAMAGED));
        std::string line = c.line;
        if (line.find('P') != std::string::npos) line.replace(line.find('P'), 1, data);
        EXPECT_EQ(capture.err(), line);
        EXPECT_TRUE(controller_.Running());
        EXPECT_EQ(NarrixTest::AudioSessions().size(), sessions);  // nothing was played
        EXPECT_EQ(Tooltip(),
                  u"Narrix\nNo speech: models\\en_US-hfc_male-medium.onnx.data cannot be read");

        std::ofstream(data, std::ios::binary | std::ios::in | std::ios::out) << whole;
        SpeakFromEditor(editor, u"zebrafish hello again");
        ASSERT_TRUE(AwaitStartState(NARRIX_SPEECH_READY));
        ASSERT_TRUE(NarrixTest::WaitForAudio(
            [&](const auto& all) { return all.size() > sessions && all.back().Closed(); },
            kSafety));
        EXPECT_EQ(Tooltip(), u"Narrix\nSpeaks what you copy with Ctrl+C");
    }
    EXPECT_EQ(controller_.Close(), 0);
}

}  // namespace
