; The installer of Narrix (make dist): a per-user installation without administrator rights into
; the user's programs folder, a Start-menu shortcut, the option to start Narrix at sign-in (the
; user's Run key), an uninstaller listed among the installed programs, and a silent mode (/S).
; Installing over an earlier version keeps the settings and a voice the user put in place of
; ours; the uninstaller asks whether to keep the settings (kept in silent mode).
;
; makensis -DVERSION=1.0.0 -DSTAGE=DIR -DICON=FILE -DOUTFILE=FILE Narrix.nsi
; STAGE holds the program folder as the zip has it.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor zlib
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include WinMessages.nsh

!define PRODUCT "Narrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Narrix"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Narrix"
!define VOICE "models\en_US-hfc_male-medium.onnx"
!define UNINSTALLER "uninstall.exe"
; The controller's stop-speech message (WM_APP + 20), which Esc makes while Narrix speaks.
!define MSG_STOP_SPEECH 0x8014

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Narrix"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "LegalCopyright" "The ${PRODUCT} developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Narrix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Narrix now"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Ends a running Narrix: its speech is stopped, then a close request goes to its controller
; window (what "Quit Narrix" does); then waits, 10 s at most, until its program file can be
; written, which it cannot while the program still runs.
!macro QuitNarrix UN
Function ${UN}QuitNarrix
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
!macroend
!insertmacro QuitNarrix ""
!insertmacro QuitNarrix "un."

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section "Narrix" SectionProgram
    SectionIn RO
    Call QuitNarrix
    SetOutPath "$INSTDIR"
    File "${STAGE}\Narrix.exe"
    File "${STAGE}\onnxruntime.dll"
    File "${STAGE}\QXL_ADV.dll"
    File "${STAGE}\cmudict.dict"
    File "${STAGE}\TavixPronunciations.dict"
    File "${STAGE}\README.txt"

    ; The voice: ours is replaced by this version's, one the user put in its place stays. Ours is
    ; told by the times of its two files, as recorded when they were installed.
    SetOutPath "$INSTDIR\models"
    File "${STAGE}\${VOICE}.data"
    Call VoiceIsOurs
    Pop $0
    ${If} $0 == "ours"
        File "${STAGE}\${VOICE}"
        File "${STAGE}\${VOICE}.json"
        Call RecordVoice
    ${EndIf}

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\Narrix.lnk" "$INSTDIR\Narrix.exe" "" "$INSTDIR\Narrix.exe" 0
    DeleteRegValue HKCU "${RUN_KEY}" "Narrix"

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Narrix.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Start Narrix when I sign in" SectionRun
    WriteRegStr HKCU "${RUN_KEY}" "Narrix" '"$INSTDIR\Narrix.exe"'
SectionEnd

; The times of the voice's two files as one text, or "" when one of them is missing.
Function VoiceTimes
    Push $0
    Push $1
    Push $2
    Push $3
    ClearErrors
    GetFileTime "$INSTDIR\${VOICE}" $0 $1
    GetFileTime "$INSTDIR\${VOICE}.json" $2 $3
    ${If} ${Errors}
        StrCpy $0 ""
    ${Else}
        StrCpy $0 "$0 $1 $2 $3"
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; "ours" when no voice is there or its files have the times recorded when they were installed;
; "theirs" otherwise.
Function VoiceIsOurs
    Push $0
    Push $1
    StrCpy $1 "ours"
    ${If} ${FileExists} "$INSTDIR\${VOICE}"
    ${OrIf} ${FileExists} "$INSTDIR\${VOICE}.json"
        Call VoiceTimes
        Pop $0
        ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "VoiceTimes"
        ${If} $0 == ""
        ${OrIf} $0 != $1
            StrCpy $1 "theirs"
        ${Else}
            StrCpy $1 "ours"
        ${EndIf}
    ${EndIf}
    StrCpy $0 $1
    Pop $1
    Exch $0
FunctionEnd

Function RecordVoice
    Push $0
    Call VoiceTimes
    Pop $0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "VoiceTimes" $0
    Pop $0
FunctionEnd

; Every file the installation holds (a voice the user put in place of ours too), the shortcut,
; the Run value and the entry among the installed programs; the settings stay when the user
; wants them, and always in silent mode.
Section "Uninstall"
    Call un.QuitNarrix
    Delete "$INSTDIR\Narrix.exe"
    Delete "$INSTDIR\onnxruntime.dll"
    Delete "$INSTDIR\QXL_ADV.dll"
    Delete "$INSTDIR\cmudict.dict"
    Delete "$INSTDIR\TavixPronunciations.dict"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\${VOICE}"
    Delete "$INSTDIR\${VOICE}.json"
    Delete "$INSTDIR\${VOICE}.data"
    RMDir "$INSTDIR\models"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Narrix.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "Narrix"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    MessageBox MB_YESNO|MB_ICONQUESTION "Keep your Narrix settings for a later installation?" \
        /SD IDYES IDYES keep
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    keep:
SectionEnd
