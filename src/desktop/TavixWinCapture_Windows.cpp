// The editor, case converter and help windows: not built yet, so their hotkeys only beep.
#include "TavixWinCapture.h"

HWND EditorWindow = nullptr;
HWND HelpWindow = nullptr;

void OpenEditor() { MessageBeep(MB_ICONHAND); }
void OpenCaseConverter() { MessageBeep(MB_ICONHAND); }
void OpenHelp() { MessageBeep(MB_ICONHAND); }
