; The removal of Narrix, which uninstall.exe (src/uninstall) carries, runs from a copy in the
; temporary folder and waits for: it quits a running Narrix, removes every file of the
; installation but uninstall.exe, the Start-menu shortcut, the Run value and the entry among
; the installed programs, and asks whether to keep the settings (kept in silent mode, /S).
; uninstall.exe removes itself and the folders after it. The installation's folder comes as
; the last argument, /D=FOLDER; without an installation there it does nothing.
;
; makensis -DVERSION=1.0.0 -DICON=FILE -DOUTFILE=FILE Uninstall.nsi

!include "Narrix.nsh"

OutFile "${OUTFILE}"
Caption "${PRODUCT} Uninstall"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} uninstaller"
ShowInstDetails nevershow
InstallButtonText "Uninstall"

!define MUI_WELCOMEPAGE_TITLE "Uninstall ${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "This removes ${PRODUCT} from $INSTDIR: the program, its voice and \
dictionaries, the Start-menu shortcut and the start at sign-in. A running ${PRODUCT} is quit \
first.$\r$\n$\r$\nClick Uninstall to go on."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_HEADER_TEXT "Uninstalling ${PRODUCT}"
!define MUI_PAGE_HEADER_SUBTEXT "Please wait while ${PRODUCT} is removed."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Uninstallation complete"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "${PRODUCT} was removed from your computer."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
    ${IfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
        Abort
    ${EndIf}
FunctionEnd

Section "-Remove"
    Call QuitNarrix
    Delete "$INSTDIR\Narrix.exe"
    Delete "$INSTDIR\onnxruntime.dll"
    Delete "$INSTDIR\QXL_ADV.dll"
    Delete "$INSTDIR\cmudict.dict"
    Delete "$INSTDIR\TavixPronunciations.dict"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\NOTICES.txt"
    ; Every file of the voice, a voice the user put in place of ours too.
    Delete "$INSTDIR\${VOICE}"
    Delete "$INSTDIR\${VOICE}.json"
    Delete "$INSTDIR\${VOICE}.data"
    RMDir "$INSTDIR\models"
    Delete "$SMPROGRAMS\Narrix.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "Narrix"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    MessageBox MB_YESNO|MB_ICONQUESTION "Keep your Narrix settings for a later installation?" \
        /SD IDYES IDYES keep
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    keep:
SectionEnd
