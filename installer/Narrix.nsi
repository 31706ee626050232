; The installer of Narrix (make dist): a per-user installation without administrator rights into
; the user's programs folder, a Start-menu shortcut, the option to start Narrix at sign-in (the
; user's Run key), the uninstaller (Uninstall.nsi) listed among the installed programs, and a
; silent mode (/S). Its pages: a welcome, the notices of the components Narrix comes with, the
; folder, the options, the installation and its end. Installing over an earlier version keeps
; the settings and a voice the user put in place of ours.
;
; makensis -DVERSION=1.0.0 -DSTAGE=DIR -DICON=FILE -DUNINSTALLER_EXE=FILE -DOUTFILE=FILE Narrix.nsi
; STAGE holds the program folder as the zip has it; UNINSTALLER_EXE is Uninstall.nsi made.

!include "Narrix.nsh"

OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Narrix"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"

!define MUI_WELCOMEPAGE_TEXT "Setup will install ${PRODUCT} ${VERSION}, which reads aloud the \
text you copy, with its own voice, on this computer.$\r$\n$\r$\n${PRODUCT} is installed for \
you alone and needs no administrator rights.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Notices"
!define MUI_PAGE_HEADER_SUBTEXT "The components that come with ${PRODUCT} and their licences."
!define MUI_LICENSEPAGE_TEXT_TOP "${PRODUCT} comes with these components, each under its own licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These notices are installed with ${PRODUCT} as NOTICES.txt. \
Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\NOTICES.txt"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Narrix.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Narrix now"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
FunctionEnd

Section "Narrix" SectionProgram
    SectionIn RO
    Call QuitNarrix
    Call RecordCreatedFolder
    SetOutPath "$INSTDIR"
    File "${STAGE}\Narrix.exe"
    File "${STAGE}\onnxruntime.dll"
    File "${STAGE}\QXL_ADV.dll"
    File "${STAGE}\cmudict.dict"
    File "${STAGE}\TavixPronunciations.dict"
    File "${STAGE}\README.txt"
    File "${STAGE}\NOTICES.txt"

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

    File "/oname=${UNINSTALLER}" "${UNINSTALLER_EXE}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Narrix.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size of the installation in KiB, as the list of installed programs shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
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

; The outermost folder of the installation's path that is not there yet (the installation's
; folder itself, or the programs folder above it on a new account), which the uninstaller
; removes again when it is empty; a folder that was there before stays. An installation over
; an earlier one keeps what that one recorded.
Function RecordCreatedFolder
    Push $0
    Push $1
    StrCpy $0 $INSTDIR
    StrCpy $1 ""
    ${DoUntil} ${FileExists} "$0\*.*"
        StrCpy $1 $0
        ${GetParent} $0 $0
        ${If} $0 == ""
            ${Break}
        ${EndIf}
    ${Loop}
    ${If} $1 != ""
        WriteRegStr HKCU "${UNINSTALL_KEY}" "CreatedFolder" $1
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd
