// The desktop controller: the hidden controller window and its message dispatch, the keyboard
// observer, the cut-paste buffer, the captures and their tips, and the editor, case converter
// and help windows. Everything here runs on the program's main thread and takes no locks; the
// module state below is shared by the controller's sources and by nothing else.
#pragma once

#include "Narrix_VOCALIZE.h"
#include "win32.h"

// ---------------------------------------------------------------------------------------------
// Private messages, timers and hotkey ids

#define MSG_COPY (WM_APP + 1)
#define MSG_STOP_SPEECH (WM_APP + 20)
#define MSG_TOGGLE_SPEECH (WM_APP + 21)

#define TIMER_COPY 1
#define TIMER_TIP 2

#define HOT_CUT 1
#define HOT_EDIT 2
#define HOT_PASTE 3
#define HOT_APPEND 4
#define HOT_HELP 5
#define HOT_SPEAK 6
#define HOT_CASE 7

// ---------------------------------------------------------------------------------------------
// Start-up, settings and the main loop (TavixWinCapture.cpp)

// Six flags, always 0 or 1, each stored as a REG_DWORD of its own name under Software\Narrix.
struct TavixSettings {
    LONG VisualTip = 1;
    LONG VoiceTip = 0;
    LONG SpeakBefore = 0;
    LONG SpeakAfter = 1;
    LONG NumberEcho = 0;
    LONG CharacterEcho = 0;
};

// The registry value of each flag, in the record's order.
struct TavixSettingValue {
    const WCHAR* name;
    LONG TavixSettings::*flag;
};
constexpr int kSettingCount = 6;
extern const TavixSettingValue TavixSettingValues[kSettingCount];

typedef void (*TavixSpeechCallbackType)(const WCHAR* text);

extern HINSTANCE AppInstance;
extern HWND MainWindow;
extern HHOOK KeyboardHook;
extern HWND TipWindow;
extern DWORD ClipboardListenerStage;
extern TavixSettings Settings;
// Null while no speech is available. The text is valid only during the call.
extern TavixSpeechCallbackType TavixSpeechCallback;

void TavixSetSpeechCallback(TavixSpeechCallbackType callback);
// Reads the six flags from the registry; a missing or unfit value keeps the flag as it is.
void TavixLoadSettings();
// Software\Narrix of the current user, created or opened for writing values; null when it
// cannot be.
HKEY TavixCreateSettingsKey();
// Speaks the text when speech is available.
void TavixSpeakText(const WCHAR* text);
// Registers one of the controller's window classes: the procedure, the instance, the arrow
// cursor and the system colour's brush; an earlier registration of the class stays.
void TavixRegisterWindowClass(const WCHAR* name, WNDPROC procedure, int colour);
// One keyboard event for SendInput: no scan code, time 0, the extra information given.
INPUT TavixKeyInput(WORD key, bool up, ULONG_PTR extra = 0);

// ---------------------------------------------------------------------------------------------
// Command dispatch (TavixWinCapture_Dispatch.cpp)

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM first, LPARAM second);
void TavixSpeak();
void PasteBuffer();

// ---------------------------------------------------------------------------------------------
// Keyboard observer (TavixWinCapture_Keyboard.cpp)

extern HWND CopyTarget;
extern DWORD CopySequence;
extern DWORD CopyTime;  // tick count when the Ctrl+C was seen

LRESULT CALLBACK KeyboardProc(int code, WPARAM kind, LPARAM event);
// Clears the latches; the Shift keys start as they are held now.
void TavixResetKeyboardObserver();
// After the hook was installed anew: every latch follows its key as it is held now.
void TavixRebuildKeyLatches();
// Speech plays, is being made or waits in the queue.
bool TavixSpeechUnderway();

enum TavixShiftKey { kLeftShift, kRightShift };
// Whether the user holds that Shift key, from the key events no program injected.
bool TavixShiftHeld(TavixShiftKey key);
// The extra information of the append's own Shift down for each key: the observer drops it when
// the user has let that key go meanwhile, so that Shift is never left down.
constexpr ULONG_PTR kAppendShiftDown[2] = {0x4E585301, 0x4E585302};

// ---------------------------------------------------------------------------------------------
// Cut-paste buffer (TavixWinCapture_Buffer.cpp)

#define BUFFER_SIZE 65536

extern WCHAR Buffer[BUFFER_SIZE];
extern unsigned long long Used;
extern LONG ImageOnClipboard;

// Used 0, Buffer[0] 0 and ImageOnClipboard 0.
void EmptyBuffer();
// Adds the text at the end of the buffer, cut to the room left; a cut never splits a surrogate
// pair.
void AppendText(const WCHAR* text);
// The same for at most limit units of the text, which need not end in a 0 within them.
void AppendTextUnits(const WCHAR* text, unsigned long long limit);
// Replaces the clipboard contents with the buffer text; clears ImageOnClipboard on success.
BOOL CopyClipboard();

// ---------------------------------------------------------------------------------------------
// Context capture (TavixWinCapture_Capture.cpp)

extern DWORD OwnClipboardSequence;  // right after the controller's last clipboard write
// Where the copy capture stands: its first look, 180 ms after Ctrl+C, is still to come; or it
// waits for a copied program that was busy then (only that program's copy counts from then on),
// and looks again; or its next look is its last.
enum TavixCopyWait : LONG { kCopyFirstLook, kCopyLookAgain, kCopyLastLook };
extern LONG CopyWait;
extern LONG AppendPending;
extern HWND AppendTarget;
extern DWORD AppendSequence;
extern DWORD AppendStarted;

void CopyCapture();  // TIMER_COPY
// A clipboard update while the copy capture waits for a busy program: it looks now.
void CopyCaptureOnClipboardUpdate();
// Records the clipboard's sequence number right after a write of the controller's own.
void TavixClipboardWritten();
BOOL IsStandardDialog(HWND window);
BOOL CaptureFilePaths();
BOOL CaptureWindowInformation(HWND window);
void Capture();
BOOL CALLBACK CaptureChild(HWND child, LPARAM parameter);
void StartAppendCapture();
void FinishAppendCapture();
// Ends a pending append without appending: at shutdown, and whenever the controller itself writes
// the clipboard, whose update must not complete it.
void CancelAppend();
void TavixResetCaptures();

// ---------------------------------------------------------------------------------------------
// Acknowledgment tips (TavixWinCapture_Tip.cpp)

extern POINT TipPoint;

void ShowTip(const WCHAR* text);
void ShowTipVisual(const WCHAR* text);
void HideTip();
void PollTipMouse();  // TIMER_TIP

// ---------------------------------------------------------------------------------------------
// Clipboard editor window (TavixWinCapture_Editor.cpp); null while it does not exist.

extern HWND EditorWindow;
extern HWND EditorControl;  // the multi-line field, id 101
extern HWND SaveButton;     // "Save to Buffer", id 100

void OpenEditor();  // HOT_EDIT
LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM first, LPARAM second);
// Copies the field into the buffer and puts it on the clipboard.
void SaveEditor();
void TavixResetEditor();

// ---------------------------------------------------------------------------------------------
// Case converter (TavixWinCapture_Case.cpp); null while it does not exist.

extern HWND CaseWindow;

void OpenCaseConverter();  // HOT_CASE
LRESULT CALLBACK CaseProc(HWND window, UINT message, WPARAM first, LPARAM second);
void TavixResetCaseConverter();

// ---------------------------------------------------------------------------------------------
// Help and configuration window (TavixWinCapture_Help.cpp); null while it does not exist.

extern HWND HelpWindow;
extern HWND HelpHideButton;      // "Click to Hide", id 110
extern HMENU ConfigurationMenu;  // the six settings and their defaults, ids 2001 to 2007
extern const WCHAR HelpText[];

void OpenHelp();  // HOT_HELP
LRESULT CALLBACK HelpProc(HWND window, UINT message, WPARAM first, LPARAM second);
// The check marks of items 2001 to 2006 from Settings.
void TavixUpdateSettingsMenu();
void TavixResetHelp();

// ---------------------------------------------------------------------------------------------
// Speech rate (TavixWinCapture_Rate.cpp): percent of the voice's own rate, the REG_DWORD
// "SpeechRate" beside the settings; menus of the help window and the icon, and two hotkeys.

#define HOT_RATE_SLOWER 101  // Shift+F11
#define HOT_RATE_FASTER 102  // Shift+F12

constexpr LONG kRateSlowest = NARRIX_SLOWEST_RATE;
constexpr LONG kRateNormal = NARRIX_NORMAL_RATE;
constexpr LONG kRateFastest = NARRIX_FASTEST_RATE;
// Menu items: a step slower, the voice's own rate, a step faster, and each rate from 50 to 250
// (kRatePercentId + rate / 10).
constexpr UINT kRateSlowerId = 2201;
constexpr UINT kRateNormalId = 2202;
constexpr UINT kRateFasterId = 2203;
constexpr UINT kRatePercentId = 2300;

extern LONG SpeechRatePercent;
extern HMENU HelpRateMenu;  // the help window's "Speech rate" popup; null while it does not exist

// Reads the stored rate (a value out of 50 to 250 is taken at its nearer end).
void TavixLoadSpeechRate();
// Hands the rate to the speech service, when there is one.
void TavixApplySpeechRate();
// A "Speech rate" popup with its items, the current rate checked; null when it cannot be built.
HMENU TavixBuildRateMenu();
void TavixUpdateRateMenu(HMENU menu);
// A menu item of a rate popup: the rate changes, is stored and reaches the service; false for
// any other id.
bool TavixRateCommand(UINT id);
// Shift+F11 and Shift+F12: a step slower or faster, with a tip that shows the new rate.
void TavixStepSpeechRate(bool faster);
// "Restore default settings": the voice's own rate.
void TavixRestoreSpeechRate();
// Shift+F11 and Shift+F12 on MainWindow, after the seven; a key another program holds is only
// noted. Unregistered at shutdown.
void TavixRegisterRateHotKeys();
void TavixUnregisterRateHotKeys();
// The keys of the two that another program holds, as the subject of a sentence ("Shift+F11
// is"); null when both are registered.
const WCHAR* TavixTakenRateKeys();
void TavixResetSpeechRate();

// ---------------------------------------------------------------------------------------------
// Notification icon (TavixWinCapture_Tray.cpp): added once start-up has succeeded, added again
// when the task bar restarts, removed at shutdown. Its tooltip says whether speech is available
// (and which data file keeps it from starting); its menu runs the commands of the hotkeys and
// keys: help, stop, pause and resume, and the close request that ends the program.

#define MSG_TRAY_ICON (WM_APP + 30)  // the icon's callback message
#define TIMER_TRAY 3                 // while the voice loads: the tooltip follows its start

void TavixAddTrayIcon();
void TavixRemoveTrayIcon();
// The icon's callback, "TaskbarCreated", a second start's notice and TIMER_TRAY; false for every
// other message.
bool TavixTrayMessage(HWND window, UINT message, WPARAM first, LPARAM second);
// A second start, whose hotkeys are taken: every other controller window (not own) is told, and
// the running Narrix shows "Narrix is already running".
void TavixAnnounceSecondStart(HWND own);
void TavixResetTray();
