; What the installer (Narrix.nsi) and the uninstaller (Uninstall.nsi) share: the names of the
; installation's places and the quitting of a running Narrix.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor zlib
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh
!include FileFunc.nsh

!define PRODUCT "Narrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Narrix"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Narrix"
!define VOICE "models\en_US-hfc_male-medium.onnx"
!define UNINSTALLER "uninstall.exe"
; The controller's stop-speech message (WM_APP + 20), which Esc makes while Narrix speaks.
!define MSG_STOP_SPEECH 0x8014

Name "${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" "The ${PRODUCT} developers"
!define MUI_ICON "${ICON}"

; Ends a running Narrix: its speech is stopped, then a close request goes to its controller
; window (what "Quit Narrix" does); then waits, 10 s at most, until its program file can be
; written, which it cannot while the program still runs.
Function QuitNarrix
    Push $0
    Push $1
    StrCpy $1 0
    ${Do}
        FindWindow $0 "NarrixController" "Narrix"
        ${If} $0 = 0
            ${Break}
        ${EndIf}
        SendMessage $0 ${MSG_STOP_SPEECH} 0 0 /TIMEOUT=2000
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
        Sleep 100
        IntOp $1 $1 + 1
    ${LoopUntil} $1 >= 100
    StrCpy $1 0
    ${DoWhile} ${FileExists} "$INSTDIR\Narrix.exe"
        ClearErrors
        FileOpen $0 "$INSTDIR\Narrix.exe" a
        ${IfNot} ${Errors}
            FileClose $0
            ${Break}
        ${EndIf}
        Sleep 100
        IntOp $1 $1 + 1
        ${If} $1 >= 100
            ${Break}
        ${EndIf}
    ${Loop}
    Pop $1
    Pop $0
FunctionEnd
