; The uninstaller of Narrix (make dist), which the installer puts beside the program as
; uninstall.exe: it quits a running Narrix, removes every file of the installation, the
; Start-menu shortcut, the Run value, the entry among the installed programs, the folders the
; installation made, and asks whether to keep the settings (kept in silent mode, /S).
;
; It does its work in its own process, which ends only when the work is done, so that a
; program that waits for it finds nothing left. A program cannot delete its own file while it
; runs: the last step moves this file out of the folder into the user's temporary folder, and
; a hidden command prompt deletes it there once this process has ended.
;
; makensis -DVERSION=1.0.0 -DICON=FILE -DOUTFILE=FILE Uninstall.nsi

!include "Narrix.nsh"

OutFile "${OUTFILE}"
Caption "${PRODUCT} Uninstall"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} uninstaller"
ShowInstDetails nevershow
InstallButtonText "Uninstall"

Var CreatedFolder  ; the outermost folder the installation made, from its entry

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
    StrCpy $INSTDIR $EXEDIR
    ReadRegStr $CreatedFolder HKCU "${UNINSTALL_KEY}" "CreatedFolder"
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

; The folders from the installation's folder out to the outermost one it made, each removed
; when it is empty, or the command prompt lines that remove them (after the uninstaller's own
; file, while it is still among them).
Function RemoveFolders
    Exch $0  ; "" to remove them now, else the command lines are appended to it
    Push $1
    Push $2
    Push $3
    StrCpy $1 $INSTDIR
    StrLen $2 $CreatedFolder
    ${Do}
        ${If} $0 == ""
            RMDir $1
        ${Else}
            StrCpy $0 '$0 & rd "$1" 2>nul'
        ${EndIf}
        ${If} $CreatedFolder == ""
        ${OrIf} $1 == $CreatedFolder
            ${Break}
        ${EndIf}
        ${GetParent} $1 $1
        StrCpy $3 $1 $2
        ${If} $1 == ""
        ${OrIf} $3 != $CreatedFolder
            ${Break}
        ${EndIf}
        StrCpy $3 $1 1 $2
        ${If} $3 != ""
        ${AndIf} $3 != "\"
            ${Break}
        ${EndIf}
    ${Loop}
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Once the work is done (in silent mode as well, and after the user's Close otherwise): this
; file leaves the installation's folder, which is then removed, and a hidden command prompt
; deletes it as soon as this process has ended (it polls once a second, 30 s at most).
Function .onInstSuccess
    GetTempFileName $0
    Delete $0
    ClearErrors
    Rename "$EXEPATH" $0
    ${If} ${Errors}
        ; On another drive than the temporary folder: the file stays, and so do its folders
        ; until the command prompt has deleted it.
        StrCpy $0 "$EXEPATH"
        StrCpy $1 " "
    ${Else}
        StrCpy $1 ""
    ${EndIf}
    Push $1
    Call RemoveFolders
    Pop $1
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /c for /l %i in (1,1,30) do @(del /f /q "$0" 2>nul & \
if exist "$0" ping -n 2 127.0.0.1 >nul)$1' SW_HIDE
FunctionEnd
