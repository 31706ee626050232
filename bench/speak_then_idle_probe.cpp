// The desktop program's memory before and after it speaks, for startup_bench: runs the controller
// on the simulated desktop with the program folder's data files, as the program runs, and waits
// until its engine is up and its resident set holds still; then an editor holds the text of a
// file, the user copies it with Ctrl+C, Narrix speaks it (on ALSA's null device, which takes the
// samples at once), and after its playback the program is left idle for the given seconds.
// Prints, in bytes: the resident set and its anonymous part before, the same after, and the peak
// resident set; then ends at once.
//
//     speak_then_idle_probe TEXT_FILE IDLE_SECONDS
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Desktop.h"
#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "ScenePrograms.h"
#include "TavixWinCapture.h"
#include "TestHooks.h"

namespace {

// A figure of /proc/self/status in bytes (its kB are KiB), or 0.
double StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// Waits until the resident set holds still over 200 ms (at most 5 s).
void WaitUntilResidentSetHolds() {
    double resident = -1;
    for (int k = 0; k < 25; ++k) {
        const double now = StatusBytes("VmRSS");
        if (now == resident) return;
        resident = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::u16string wide(text.size(), u'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<WCHAR*>(wide.data()), static_cast<int>(wide.size()))));
    const int idle_seconds = std::atoi(argv[2]);
    using std::chrono::milliseconds;
    const milliseconds safety(600000);

    QuietOutput quiet;
    setenv("NARRIX_AUDIO", "alsa:null", 1);
    NarrixTest::ResetDesktop();
    NarrixTest::UseEmptyRegistry(
        (std::filesystem::temp_directory_path() / ("narrix-idle-" + std::to_string(getpid())))
            .string());
    NarrixTest::SetModuleFileName(std::string(NARRIX_PROGRAM_DIR) + "/Narrix");
    NarrixTest::StartDebugCapture();
    NarrixTest::ProgramRun run;
    if (!run.Start(u"NarrixController") || !run.Running()) return 1;
    for (int k = 0; NarrixVocalizeStartState() == NARRIX_SPEECH_STARTING; ++k) {
        if (k == 3000) return 1;
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (NarrixVocalizeStartState() != NARRIX_SPEECH_READY) return 1;
    WaitUntilResidentSetHolds();
    const double before = StatusBytes("VmRSS"), before_anonymous = StatusBytes("RssAnon");

    NarrixTest::Editor editor;
    editor.SetText(wide);
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    NarrixTest::Settle();
    NarrixTest::Advance(180);
    if (!NarrixTest::WaitForDebugMessage("SpeechWorker a TavixVocalizePlaySamples\n", 1, safety)) {
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const double after = StatusBytes("VmRSS"), after_anonymous = StatusBytes("RssAnon");
    std::printf("%.0f %.0f %.0f %.0f %.0f\n", before, before_anonymous, after, after_anonymous,
                StatusBytes("VmHWM"));
    std::fflush(stdout);
    std::_Exit(0);
}
