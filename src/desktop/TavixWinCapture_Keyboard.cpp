// KeyboardProc, the low-level keyboard hook: turns Ctrl+C, Esc and Space into posted commands
// for MainProc. It sees every key of the desktop before the target program does, so it only
// posts and answers at once; it lets every event through but the Space presses it takes for
// speech control while speech is busy.
#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"

HWND CopyTarget = nullptr;
DWORD CopySequence = 0;
DWORD CopyTime = 0;

namespace {

LONG EscKeyDown = 0;
LONG SpaceConsumed = 0;
LONG CopyKeyDown = 0;
LONG ShiftHeld[2] = {};  // by TavixShiftKey
constexpr int kShiftKeys[2] = {VK_LSHIFT, VK_RSHIFT};

bool Pressed(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// The Shift key of an event, or -1. Some systems report both keys as VK_SHIFT; the scan code
// tells them apart.
int ShiftOf(const KBDLLHOOKSTRUCT& key) {
    constexpr DWORD kRightShiftScanCode = 0x36;
    switch (key.vkCode) {
        case VK_LSHIFT:
            return kLeftShift;
        case VK_RSHIFT:
            return kRightShift;
        case VK_SHIFT:
            return key.scanCode == kRightShiftScanCode ? kRightShift : kLeftShift;
        default:
            return -1;
    }
}

LRESULT PassOn(int code, WPARAM kind, LPARAM event) {
    return CallNextHookEx(KeyboardHook, code, kind, event);
}

}  // namespace

void TavixResetKeyboardObserver() {
    EscKeyDown = SpaceConsumed = CopyKeyDown = 0;
    CopyTarget = nullptr;
    CopySequence = 0;
    CopyTime = 0;
    ShiftHeld[kLeftShift] = Pressed(VK_LSHIFT) ? 1 : 0;
    ShiftHeld[kRightShift] = Pressed(VK_RSHIFT) ? 1 : 0;
}

void TavixRebuildKeyLatches() {
    // The keys went up or down unseen while the hook was gone: each latch follows its key as it
    // is held now.
    if (!Pressed(VK_ESCAPE)) EscKeyDown = 0;
    if (!Pressed(VK_SPACE)) SpaceConsumed = 0;
    if (!Pressed('C')) CopyKeyDown = 0;
    ShiftHeld[kLeftShift] = Pressed(VK_LSHIFT) ? 1 : 0;
    ShiftHeld[kRightShift] = Pressed(VK_RSHIFT) ? 1 : 0;
}

bool TavixShiftHeld(TavixShiftKey key) { return ShiftHeld[key] != 0; }

bool TavixSpeechUnderway() {
    // The queue before the busy flag: a text taken in between is counted by the second.
    return NarrixVocalizeQueuedTexts() != 0 || NarrixVocalizeIsBusy();
}

namespace {

// From Ctrl+C until the copy capture has handed its text to the speech service, while that text
// will be spoken: a Space typed meanwhile would overwrite the selection the program still shows.
bool CopyCaptureWillSpeak() {
    return CopyTarget != nullptr && TavixSpeechCallback != nullptr &&
           NarrixVocalizeStartState() != NARRIX_SPEECH_FAILED &&
           (Settings.SpeakAfter || Settings.VoiceTip);
}

}  // namespace

LRESULT CALLBACK KeyboardProc(int code, WPARAM wp, LPARAM lp) {
    if (code != HC_ACTION) return PassOn(code, wp, lp);
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp);
    const bool injected = (key->flags & LLKHF_INJECTED) != 0;
    const bool down = wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN;
    const bool up = wp == WM_KEYUP || wp == WM_SYSKEYUP;

    if (const int shift = ShiftOf(*key); shift >= 0) {
        if (!injected) {
            ShiftHeld[shift] = down ? 1 : 0;
        } else if (down && key->dwExtraInfo == kAppendShiftDown[shift] &&
                   (!ShiftHeld[shift] || Pressed(kShiftKeys[shift]))) {
            // The append would put back a key the user has let go meanwhile, or one that its
            // own key up left down (Wine's injected Shift events act on the left key, whichever
            // is asked for): a Shift down now would stay down when the user lets go.
            return 1;
        }
    }

    if (key->vkCode == VK_ESCAPE && !injected) {
        if (down && !EscKeyDown) {
            EscKeyDown = 1;
            if (NarrixVocalizeIsBusy()) PostMessageW(MainWindow, MSG_STOP_SPEECH, 0, 0);
        } else if (up) {
            EscKeyDown = 0;
        }
    } else if (key->vkCode == VK_SPACE && !injected && down) {
        OutputDebugStringW(
            TEXT("KeyboardProc if (key->vkCode == VK_SPACE &&  if (wp == WM_KEYDOWN || wp == "
                 "WM_SYSKEYDOWN) b if (SpaceConsumed)\n"));
        if (SpaceConsumed) {
            OutputDebugStringW(
                TEXT("KeyboardProc if (key->vkCode == VK_SPACE &&  if (wp == WM_KEYDOWN || wp == "
                     "WM_SYSKEYDOWN) if (SpaceConsumed) return 1;\n"));
            return 1;
        }
        OutputDebugStringW(
            TEXT("KeyboardProc if (key->vkCode == VK_SPACE &&  if (wp == WM_KEYDOWN || wp == "
                 "WM_SYSKEYDOWN) b if (NarrixVocalizeIsBusy())\n"));
        if ((TavixSpeechUnderway() || CopyCaptureWillSpeak()) &&
            PostMessageW(MainWindow, MSG_TOGGLE_SPEECH, 0, 0)) {
            SpaceConsumed = 1;
            OutputDebugStringW(
                TEXT("KeyboardProc if (key->vkCode == VK_SPACE &&  if (wp == WM_KEYDOWN || wp == "
                     "WM_SYSKEYDOWN) if (NarrixVocalizeIsBusy()if (PostMessageW(MainWindow,) "
                     "return 1\n"));
            return 1;
        }
    } else if (key->vkCode == VK_SPACE && !injected && up) {
        OutputDebugStringW(
            TEXT("KeyboardProc if (wp == WM_KEYUP || wp == WM_SYSKEYUP) b if (SpaceConsumed)\n"));
        if (SpaceConsumed) {
            SpaceConsumed = 0;
            OutputDebugStringW(
                TEXT("KeyboardProc if (wp == WM_KEYUP || wp == WM_SYSKEYUP) if (SpaceConsumed) "
                     "SpaceConsumed = FALSE; return 1;\n"));
            return 1;
        }
    }

    OutputDebugStringW(TEXT("KeyboardProc b if (key->vkCode == 'C')\n"));
    if (key->vkCode == 'C') {
        OutputDebugStringW(TEXT("KeyboardProc b if (wp == WM_KEYUP || wp == WM_SYSKEYUP)\n"));
        if (up) {
            CopyKeyDown = 0;
        } else {
            OutputDebugStringW(
                TEXT("KeyboardProc a if (wp == WM_KEYUP || wp == WM_SYSKEYUP) else b if (wp == "
                     "WM_KEYDOWN &&\n"));
            // Ctrl+Shift+C counts; Ctrl+Alt+C and AltGr+C do not. Injected keys never do, so
            // the append's own Ctrl+C is not taken for the user's.
            if (wp == WM_KEYDOWN && !CopyKeyDown && !injected &&
                (Pressed(VK_LCONTROL) || Pressed(VK_RCONTROL)) && !Pressed(VK_MENU)) {
                CopyKeyDown = 1;
                CopyTarget = GetForegroundWindow();
                CopySequence = GetClipboardSequenceNumber();
                CopyTime = GetTickCount();
                CopyWait = kCopyFirstLook;  // a new copy: 180 ms from now at the earliest
                PostMessageW(MainWindow, MSG_COPY, 0, 0);
            }
        }
    }
    return PassOn(code, wp, lp);
}
