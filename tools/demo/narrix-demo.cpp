// narrix-demo: a short scene on the simulated desktop, with its timeline printed as it happens.
// Narrix runs with its voice and dictionaries from the program folder; an editor holds a
// sentence, the user copies it and hears it, then captures a sign-in dialog's window text with
// Shift+F7. What was spoken is written to a WAV file (and heard where there is a sound device).
// Like the tests, the demo plays the user and the other programs through the layer's test side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "Desktop.h"
#include "NarrixProgramFolder.h"
#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "ScenePrograms.h"
#include "TavixWinCapture.h"
#include "TestHooks.h"

namespace {

using Kind = NarrixTest::AudioEvent::Kind;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kSafety{60};
const Clock::time_point kStart = Clock::now();
const uint64_t kDesktopStart = 1000000;

// One line of the timeline: real time since the start, and the desktop's clock.
void Say(const std::string& line) {
    const double seconds = std::chrono::duration<double>(Clock::now() - kStart).count();
    std::printf("[%7.3f s | desktop %6llu ms] %s\n", seconds,
                static_cast<unsigned long long>(NarrixTest::Now() - kDesktopStart), line.c_str());
    std::fflush(stdout);
}

// The text's lines, each shown on a line of its own.
void SayLines(const std::string& heading, const std::u16string& text) {
    Say(heading);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        std::printf("%32s| %s\n", "",
                    ConvertToUTF8(text.substr(start, end - start).c_str()).c_str());
        start = end + 2;
    }
    std::fflush(stdout);
}

bool Fail(const std::string& why) {
    Say("demo failed: " + why);
    return false;
}

void PutLE(std::FILE* file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

// The sessions' samples one after another (all at the voice's rate) as a 16-bit mono WAV file.
bool WriteWav(const std::string& path, const std::vector<NarrixTest::AudioSession>& sessions) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || sessions.empty()) return false;
    uint32_t bytes = 0;
    for (const auto& session : sessions) bytes += static_cast<uint32_t>(session.written.size());
    const uint32_t rate = sessions[0].format.nSamplesPerSec;
    std::fwrite("RIFF", 1, 4, file);
    PutLE(file, 36 + bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, file);
    PutLE(file, 16, 4);
    PutLE(file, 1, 2);
    PutLE(file, 1, 2);
    PutLE(file, rate, 4);
    PutLE(file, rate * 2, 4);
    PutLE(file, 2, 2);
    PutLE(file, 16, 2);
    std::fwrite("data", 1, 4, file);
    PutLE(file, bytes, 4);
    for (const auto& session : sessions) {
        std::fwrite(session.written.data(), 1, session.written.size(), file);
    }
    return std::fclose(file) == 0;
}

bool HasSoundDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && name.back() == 'p') return true;
    }
    return false;
}

bool Scene(const std::string& wav_path) {
    const bool sound = HasSoundDevice();
    if (!sound) setenv("NARRIX_AUDIO", "null", 1);
    NarrixTest::ResetDesktop(kDesktopStart);
    const auto registry = std::filesystem::temp_directory_path() / "narrix-demo-registry";
    NarrixTest::UseEmptyRegistry(registry.string());
    NarrixTest::RecordConfiguredDevice();
    NarrixTest::StartDebugCapture();
    Say(sound ? "the speech goes to the sound device"
              : "no sound device: the speech plays silently");

    NarrixTest::ProgramRun narrix;
    if (!narrix.Start(u"NarrixController") || !narrix.Running())
        return Fail("Narrix did not start");
    if (!NarrixTest::WaitForDebugMessage("SpeechWorker arrive \n", 1, kSafety)) {
        return Fail("the speech service did not start");
    }
    Say("Narrix runs: " + std::to_string(NarrixTest::HotKeys().size()) + " hotkeys, " +
        std::to_string(NarrixTest::KeyboardHooks()) + " keyboard hook, no window shown");

    const std::u16string sentence =
        u"The store has 3 coats on sale for $49.99, which is 25% less than last week.";
    NarrixTest::Editor editor(u"sale.txt - Editor");
    editor.SetText(sentence, false);
    SayLines("an editor holds a sentence:", sentence);
    NarrixTest::MoveMouse(420, 260);
    NarrixTest::Chord({VK_LCONTROL, 'A'});
    NarrixTest::Settle();
    Say("the user selects it all (Ctrl+A) and presses Ctrl+C");
    NarrixTest::Chord({VK_LCONTROL, 'C'});
    NarrixTest::Settle();
    Say("the editor copied it; Narrix waits 180 ms for the copy to finish");
    NarrixTest::Advance(180);
    SayLines("Narrix captured the copied text into its buffer:", std::u16string(Buffer, Used));

    const HWND tip = NarrixTest::FindTopLevelWindow(u"Static");
    WCHAR tip_text[512] = {};
    GetWindowTextW(tip, tip_text, 512);
    RECT where{};
    GetWindowRect(tip, &where);
    Say("a tip appears beside the pointer (420, 260) at (" + std::to_string(where.left) + ", " +
        std::to_string(where.top) + "), " + std::to_string(where.right - where.left) + " x " +
        std::to_string(where.bottom - where.top) + ":");
    std::printf("%32s| %s\n", "", ConvertToUTF8(tip_text).c_str());

    if (!NarrixTest::WaitForAudio([](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); },
                                  kSafety)) {
        return Fail("nothing was spoken");
    }
    Say("the speech service speaks it with the default voice");
    if (!NarrixTest::WaitForDebugMessage("SpeechWorker a TavixVocalizePlaySamples\n", 1, kSafety)) {
        return Fail("the speech did not end");
    }
    const NarrixTest::AudioSession spoken = NarrixTest::AudioSessions()[0];
    const double duration =
        static_cast<double>(spoken.FramesWritten()) / spoken.format.nSamplesPerSec;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", duration);
    Say(std::string("spoken: ") + seconds + " s of speech");
    NarrixTest::MoveMouse(600, 300);
    NarrixTest::Advance(30);
    Say(std::string("the user moves the mouse: the tip is ") +
        (IsWindowVisible(tip) ? "still shown" : "gone"));

    NarrixTest::Dialog dialog(u"Sign in", true, true);
    dialog.program().Run([&] { SetWindowTextW(dialog.field(), u"my password"); });
    Say("a sign-in dialog with a user name label, a password field (holding 'my password') and OK");
    NarrixTest::KeyDown(VK_LSHIFT);
    NarrixTest::Press(VK_F7);
    NarrixTest::Settle();
    NarrixTest::KeyUp(VK_LSHIFT);
    NarrixTest::Settle();
    SayLines("the user presses Shift+F7; the window text on the clipboard (no password):",
             NarrixTest::ClipboardText().value_or(u""));
    if (!NarrixTest::WaitForDebugMessage("SpeechWorker a TavixVocalizePlaySamples\n", 2, kSafety)) {
        return Fail("the window text was not spoken");
    }
    Say("and Narrix has spoken it");

    const int exit_code = narrix.Close(u"NarrixController");
    Say("a close request ends Narrix with exit code " + std::to_string(exit_code));
    std::filesystem::remove(registry);
    if (!WriteWav(wav_path, NarrixTest::AudioSessions())) return Fail("cannot write " + wav_path);
    Say("what was spoken is in " + wav_path);
    return exit_code == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: narrix-demo FILE.wav\n");
        return 2;
    }
    QuietOutput quiet;  // the engine's progress lines
    return Scene(argv[1]) ? 0 : 1;
}
