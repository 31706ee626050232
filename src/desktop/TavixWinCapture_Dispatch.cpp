// MainProc, the controller window's procedure: every command reaches the controller here. The
// small operations live here too: speaking the buffer and pasting it.
#include "Narrix_VOCALIZE.h"
#include "TavixWinCapture.h"

namespace {

// Writes to the debugger output as is: OutputDebugStringW adds no line end, so a text without its
// own \n runs into the next one.
void Trace(const WCHAR* line) { OutputDebugStringW(line); }

void OnStopSpeech() {
    Trace(TEXT("MainProc case WM_APP + 20: MAIN: Before calling NarrixVocalizeStop\n"));
    Trace(TEXT("MainProc case WM_APP + 20: b NarrixVocalizeStop\n"));
    const BOOL stopped = NarrixVocalizeStop();
    Trace(TEXT("MainProc case WM_APP + 20: a NarrixVocalizeStop"));
    Trace(stopped ? TEXT("MainProc WM_APP+20: Stop returned TRUE\n")
                  : TEXT("MainProc WM_APP+20: Stop returned FALSE\n"));
    Trace(TEXT("MainProc case WM_APP + 20:return 0; \n"));
    Trace(TEXT("MainProc case WM_APP + 20: exit return 0"));
}

void OnCopy(HWND window) {
    Trace(TEXT("MainProc case MSG_COPY:\n"));
    Trace(TEXT("MainProc case MSG_COPY: b KillTimer(hwnd, TIMER_COPY);\n"));
    // Each MSG_COPY starts the 180 ms wait afresh, so CopyCapture runs only after the messages
    // pause: two of them at 0 and 100 ms give a first tick at about 280 ms, not at 180.
    KillTimer(window, TIMER_COPY);
    Trace(
        TEXT("MainProc case MSG_COPY: a KillTimer(hwnd, TIMER_COPY); b SetTimer(hwnd, "
             "TIMER_COPY, 180, NULL);\n"));
    SetTimer(window, TIMER_COPY, 180, nullptr);
    Trace(TEXT("MainProc case MSG_COPY: a SetTimer(hwnd, TIMER_COPY, 180, NULL); return 0;\n"));
}

// The hotkeys 1 to 7 and the two of the speech rate; false for any other id.
bool OnHotKey(WPARAM id) {
    switch (id) {
        case HOT_CUT:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_CUT: b Capture\n"));
            Capture();
            return true;
        case HOT_EDIT:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_EDIT: b OpenEditor\n"));
            OpenEditor();
            return true;
        case HOT_PASTE:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_PASTE: b PasteBuffer\n"));
            PasteBuffer();
            return true;
        case HOT_APPEND:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_APPEND: b StartAppendCapture\n"));
            StartAppendCapture();
            return true;
        case HOT_HELP:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_HELP: b OpenHelp\n"));
            OpenHelp();
            return true;
        case HOT_SPEAK:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_SPEAK:\n"));
            TavixSpeak();
            return true;
        case HOT_CASE:
            Trace(TEXT("MainProc case WM_HOTKEY:case HOT_CASE: b OpenCaseConverter\n"));
            OpenCaseConverter();
            return true;
        case HOT_RATE_SLOWER:
        case HOT_RATE_FASTER:
            TavixStepSpeechRate(id == HOT_RATE_FASTER);
            return true;
        default:
            return false;
    }
}

}  // namespace

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (TavixTrayMessage(window, message, first, second)) return 0;
    switch (message) {
        case WM_DESTROY:
            Trace(TEXT("MainProc case WM_DESTROY:\n"));
            PostQuitMessage(0);
            return 0;
        case WM_CLIPBOARDUPDATE:
            CopyCaptureOnClipboardUpdate();
            Trace(TEXT("MainProc case WM_CLIPBOARDUPDATE: b FinishAppendCapture\n"));
            FinishAppendCapture();
            Trace(TEXT("MainProc case WM_CLIPBOARDUPDATE: a FinishAppendCapture\n return 0"));
            return 0;
        case MSG_COPY:
            OnCopy(window);
            return 0;
        case MSG_STOP_SPEECH:
            OnStopSpeech();
            return 0;
        case MSG_TOGGLE_SPEECH:
            Trace(TEXT("MainProc case WM_APP + 21: b NarrixVocalizeTogglePlaybackPause\n"));
            NarrixVocalizeTogglePlaybackPause();
            Trace(
                TEXT("MainProc case WM_APP + 21: a NarrixVocalizeTogglePlaybackPause return 0;\n"));
            return 0;
        case WM_TIMER:
            if (first == TIMER_COPY) {
                CopyCapture();
                return 0;
            }
            if (first == TIMER_TIP) {
                PollTipMouse();
                return 0;
            }
            break;
        case WM_HOTKEY:
            Trace(TEXT("MainProc case WM_HOTKEY:\n"));
            if (OnHotKey(first)) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, first, second);
}

// Speaks the text already in the buffer and captures nothing. An empty buffer or an image on the
// clipboard gives a beep instead.
void TavixSpeak() {
    if (Used == 0 || ImageOnClipboard) {
        Trace(TEXT("MainProc case WM_HOTKEY:case HOT_SPEAK b MessageBeep:\n"));
        MessageBeep(MB_ICONHAND);
        Trace(TEXT("MainProc case WM_HOTKEY:case HOT_SPEAK a MessageBeep:\n"));
        return;
    }
    Trace(TEXT("MainProc case WM_HOTKEY:case HOT_SPEAK b TavixSpeak:\n"));
    // The callback gets a bare pointer without the length, so a buffer that starts with a 0
    // character would read as an empty string even when Used is above 0; hence the test of the
    // first character.
    if (TavixSpeechCallback != nullptr && Buffer[0] != 0) TavixSpeechCallback(Buffer);
    Trace(TEXT("MainProc case WM_HOTKEY:case HOT_SPEAK a TavixSpeak:\n"));
}

void PasteBuffer() {
    const HWND foreground = GetForegroundWindow();
    // The keys go to whichever window is in front, so nothing is sent when there is none or when
    // it is the editor or the help window.
    if (foreground == nullptr || foreground == EditorWindow || foreground == HelpWindow) return;
    if (ImageOnClipboard) {
        // In the image case the clipboard is the only source, and it may have changed since the
        // capture; without a bitmap there the keys would paste something else.
        if (!IsClipboardFormatAvailable(CF_BITMAP)) {
            MessageBeep(MB_ICONHAND);
            return;
        }
    } else {
        if (Used == 0) return;
        // Ctrl+V pastes from the clipboard, not from Buffer, so the text is put there first. If
        // that fails no keys are sent, as the target would paste whatever the clipboard held.
        if (!CopyClipboard()) return;
    }
    // Ctrl must be down before V and released after it, and both releases are needed or the keys
    // would stay held for the target. Sending all four in one call keeps other input from slipping
    // in between.
    INPUT inputs[4] = {TavixKeyInput(VK_CONTROL, false), TavixKeyInput('V', false),
                       TavixKeyInput('V', true), TavixKeyInput(VK_CONTROL, true)};
    SendInput(4, inputs, sizeof(INPUT));
}
