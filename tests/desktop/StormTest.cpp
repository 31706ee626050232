// A storm of random gestures on a desktop of awkward programs: every hotkey pressed with either
// Shift, quick or held, Ctrl+C, Space and Esc, typing, the controller's own windows, clipboard
// changes of every kind (text without an end mark among them), held clipboards, hung and
// refusing programs, copies that land late, and clock jumps. After every step the controller
// still has its hook and its nine hotkeys, leaves no Shift down, keeps its buffer within its
// limit, and has shown, copied and spoken no password; the suite's environment checks that no
// debug line showed the scenes' marker word.
//
// NARRIX_STORM_STEPS and NARRIX_STORM_SEED run a longer or another storm.
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ControllerSupport.h"
#include "Controls.h"
#include "ScenePrograms.h"

namespace {

using namespace ControllerTest;
using NarrixTest::CopyText;

constexpr char16_t kPassword[] = u"Hunter2-secret";
constexpr int kDefaultSteps = 1000;
constexpr unsigned kDefaultSeed = 20261221;

unsigned long EnvironmentNumber(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? std::strtoul(value, nullptr, 10) : fallback;
}

// A program whose Ctrl+C copies its text only after a while, as a slow or loaded one does.
class LateCopier {
public:
    LateCopier() : program_(u"C:\\Programs\\Slow\\slow.exe") {
        window_ = program_.Create(
            u"LateCopier", u"zebrafish report - Slow", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr,
            0,
            [](HWND window, UINT message, WPARAM first, LPARAM, LRESULT& result) {
                if (message == WM_CHAR && first == 3) {
                    SetTimer(window, 1, 400, nullptr);
                } else if (message == WM_TIMER) {
                    KillTimer(window, 1);
                    CopyText(window, u"late zebrafish text");
                } else {
                    return false;
                }
                result = 0;
                return true;
            },
            {200, 150, 600, 450});
    }
    NarrixTest::Program& program() { return program_; }
    HWND window() const { return window_; }

private:
    NarrixTest::Program program_;
    HWND window_ = nullptr;
};

class Storm : public ControllerTestBase {
protected:
    void SetUp() override {
        ControllerTestBase::SetUp();
        controller_.Start();
        ASSERT_TRUE(controller_.Running());
        random_.seed(static_cast<unsigned>(EnvironmentNumber("NARRIX_STORM_SEED", kDefaultSeed)));
    }

    std::size_t Pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }
    bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }

    std::u16string RandomText() {
        static const std::u16string kPieces[] = {
            u"zebrafish", u" ", u"caf\u00e9", u"\r\n", u"\U0001F41F", u"e\u0301", u"42", u"ABC",
            u"\u0131", u"don't", u"\t"};
        std::u16string text;
        for (std::size_t n = 1 + Pick(6); n > 0; --n) text += kPieces[Pick(std::size(kPieces))];
        if (Chance(3)) text.append(70000, u'z');  // longer than the buffer
        return text;
    }
    std::vector<uint8_t> Bytes(const std::u16string& text, bool end_mark, bool odd) {
        std::vector<uint8_t> bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        if (end_mark) bytes.insert(bytes.end(), {0, 0});
        if (odd) bytes.push_back('z');
        return bytes;
    }

    // What every step leaves true.
    void CheckInvariants(int step) {
        SCOPED_TRACE(testing::Message() << "after step " << step);
        ASSERT_TRUE(controller_.Running());
        ASSERT_EQ(NarrixTest::KeyboardHooks(), 1u);
        std::size_t hotkeys = 0;
        for (const NarrixTest::HotKeyRecord& key : NarrixTest::HotKeys()) {
            if (key.window == controller_.Window()) ++hotkeys;
        }
        ASSERT_EQ(hotkeys, 9u);  // the seven and the two of the speech rate
        ASSERT_LE(Used, 65535u);
        ASSERT_EQ(Buffer[Used], 0);
        ASSERT_EQ(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);  // every key of the test is up
        const std::u16string buffer = BufferText();
        ASSERT_EQ(buffer.find(kPassword), std::u16string::npos);
        if (const auto clipboard = NarrixTest::ClipboardText()) {
            ASSERT_EQ(clipboard->find(kPassword), std::u16string::npos);
        }
        for (const std::u16string& spoken : Spoken()) {
            ASSERT_EQ(spoken.find(kPassword), std::u16string::npos);
        }
    }

    std::mt19937 random_;
    bool holding_ = false;  // the holder program keeps the clipboard open
    bool frozen_ = false;
};

TEST_F(Storm, RandomGesturesKeepTheControllerWhole) {
    NarrixTest::Editor editor;
    editor.SetText(u"zebrafish notes to copy");
    NarrixTest::Editor silent(u"zebrafish view - Viewer", u"C:\\Programs\\Viewer\\viewer.exe",
                              {650, 80, 1200, 500});
    silent.IgnoreCopy(true);
    std::vector<std::u16string> files;
    for (int i = 0; i < 300; ++i) {
        const std::string number = std::to_string(i);
        files.push_back(u"C:\\zebrafish\\file" + std::u16string(number.begin(), number.end()));
    }
    NarrixTest::FileManager file_manager(files);
    NarrixTest::Dialog dialog(u"Sign in to zebrafish", true, true);
    dialog.SetFieldText(kPassword);
    dialog.program().Create(u"RichEdit20W", kPassword, WS_CHILD | WS_VISIBLE | ES_PASSWORD,
                            dialog.window(), 20, nullptr, {10, 120, 300, 140});
    NarrixTest::Program frozen(u"C:\\Programs\\frozen.exe");
    const HWND frozen_window =
        frozen.Create(u"Gauge", u"zebrafish gauge", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    frozen.Create(u"Static", u"zebrafish reading", WS_CHILD | WS_VISIBLE, frozen_window, 1);
    NarrixTest::Program elevated(u"C:\\Windows\\admin.exe", true);
    const HWND elevated_window =
        elevated.Create(u"Admin", u"zebrafish admin", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    LateCopier late;
    NarrixTest::Program holder(u"C:\\Programs\\holder.exe");
    const HWND holder_window = holder.Create(u"Holder", u"", WS_OVERLAPPED);

    const std::vector<std::function<void()>> activations = {
        [&] { editor.Activate(); },
        [&] { silent.Activate(); },
        [&] { file_manager.program().Focus(file_manager.window()); },
        [&] { dialog.program().Focus(Chance(50) ? dialog.field() : dialog.button()); },
        [&] { elevated.Focus(elevated_window); },
        [&] { late.program().Focus(late.window()); },
        [&] {
            if (!frozen_) frozen.Focus(frozen_window);
        },
    };
    constexpr WORD kHotkeys[] = {VK_F1, VK_F2, VK_F3, VK_F6, VK_F7, VK_F8, VK_F9, VK_F11, VK_F12};

    const int steps = static_cast<int>(EnvironmentNumber("NARRIX_STORM_STEPS", kDefaultSteps));
    for (int step = 0; step < steps; ++step) {
        switch (Pick(14)) {
            case 0:
                activations[Pick(activations.size())]();
                break;
            case 1:
            case 2:
                NarrixTest::Chord({Chance(80) ? WORD{VK_LCONTROL} : WORD{VK_RCONTROL}, 'C'});
                break;
            case 3:
            case 4: {
                const WORD shift = Chance(70) ? VK_LSHIFT : VK_RSHIFT;
                const WORD key = kHotkeys[Pick(std::size(kHotkeys))];
                if (Chance(50)) {
                    NarrixTest::Chord({shift, key});  // a quick tap
                } else {
                    NarrixTest::KeyDown(shift);
                    NarrixTest::Press(key);
                    ASSERT_TRUE(NarrixTest::Settle());
                    NarrixTest::KeyUp(shift);
                }
                break;
            }
            case 5:
                NarrixTest::Press(Chance(50) ? VK_SPACE : VK_ESCAPE);
                break;
            case 6:
                // Typing: into whatever has the focus, the controller's editor and case
                // converter included.
                NarrixTest::Type(Chance(30) ? u"a" : RandomText().substr(0, 12));
                break;
            case 7: {
                const std::u16string text = RandomText();
                const HWND owner = editor.field();
                switch (Pick(5)) {
                    case 0:
                        NarrixTest::PutClipboardText(text, owner);
                        break;
                    case 1:  // no end mark, perhaps half a unit at the end
                        NarrixTest::PutClipboardData(
                            {{CF_UNICODETEXT, Bytes(text, false, Chance(50))}}, owner);
                        break;
                    case 2:
                        NarrixTest::PutClipboardData(
                            {{CF_HDROP, NarrixTest::FileDrop({u"C:\\zebrafish.txt", text})}},
                            owner);
                        break;
                    case 3:
                        NarrixTest::PutClipboardData({{CF_TEXT, {'z', 'e', 'b', 'r', 'a', 0}}},
                                                     owner);
                        break;
                    default:
                        NarrixTest::PutClipboardData({{0xC123, {1, 2, 3}}}, owner);
                        break;
                }
                break;
            }
            case 8:
                if (holding_) {
                    holder.Run([] { CloseClipboard(); });
                } else {
                    holder.Run([&] { OpenClipboard(holder_window); });
                }
                holding_ = !holding_;
                break;
            case 9:
                if (frozen_) {
                    frozen.Thaw();
                } else {
                    frozen.Freeze();
                }
                frozen_ = !frozen_;
                break;
            case 10:
                ASSERT_TRUE(NarrixTest::Advance(Pick(300)));
                break;
            case 11:
                if (Chance(80)) {
                    ASSERT_TRUE(NarrixTest::Advance(180 + Pick(2000)));
                } else {
                    // A jump of up to a minute, the tip put away first so that its poll does not
                    // stop the clock every 30 ms on the way.
                    NarrixTest::MoveMouse(static_cast<int>(Pick(1280)), 0);
                    ASSERT_TRUE(NarrixTest::Advance(30));
                    ASSERT_TRUE(NarrixTest::Advance(5000 + Pick(60000)));
                }
                break;
            case 12:
                NarrixTest::MoveMouse(static_cast<int>(Pick(1280)), static_cast<int>(Pick(1024)));
                break;
            default:
                // The controller's own windows go away as the user closes them.
                for (const HWND window : {EditorWindow, HelpWindow}) {
                    if (window != nullptr && Chance(50)) NarrixTest::ClickCloseBox(window);
                }
                if (CaseWindow != nullptr) NarrixTest::Press(VK_ESCAPE);
                break;
        }
        ASSERT_TRUE(NarrixTest::Settle()) << "step " << step;
        CheckInvariants(step);
        if (HasFatalFailure()) return;
    }
    if (holding_) holder.Run([] { CloseClipboard(); });
    if (frozen_) frozen.Thaw();
}

}  // namespace
