#!/usr/bin/env bash
# Shift+F1 opens Narrix's help window: its read-only page holds the 34 lines of the help text and
# a "Click to Hide" button sits below it. Choosing "Visual capture acknowledgment" in its
# Configuration menu with real keys writes all six values to the registry; after a restart the
# setting holds: a capture is spoken and shows no tip.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

help="Narrix - Help and Configuration"
notepad="help-settings.txt - Notepad"
: >"$WINEPREFIX/drive_c/help-settings.txt"

# The page, each line ended by CR LF.
sed 's/$/\r/' >"$SCENE_DIR/page.txt" <<'PAGE'
Narrix for Windows

CONTEXTUAL CAPTURE and SPEAKING

Ctrl+C       Speak and Copy selected text or capture context to the cut-paste buffer 
             Selected files: full paths
             Standard dialogs: window image
             Other windows: title and program
             Captured text is spoken by default
===============================
Esc          Stop Speaking
===============================
SpaceBar     Togle Speaking (stop and start) 
===============================

BUFFER OPERATIONS

Shift+F6     Speak the current cut-paste buffer contenets
Shift+F7     Copy the selected text to the cut-paste buffer
Shift+F9     Append the selected text to the cut-paste buffer
Shift+F2     Edit the cut-paste buffer
Shift+F8     Paste the cut-paste buffer contenets to teh cursor position

HELP

Shift+F1     Open this help page

ACKNOWLEDGMENT

A single-line tip appears beside the mouse.
Move the mouse to dismiss the tip.

Note: Ctrl+C does not delete selected text.
Window images are stored in the Windows clipboard.
PAGE

start_narrix() {
    start_program "$PROGRAM_DIR/Narrix.exe"
    look wait 30 has-class NarrixController
}

# The registry's six values as "NAME VALUE" lines, in the order given.
stored() {
    local name
    for name in VisualTip VoiceTip SpeakBefore SpeakAfter NumberEcho CharacterEcho; do
        printf '%s %s\n' "$name" "$(bounded 30 wine reg query 'HKCU\Software\Narrix' /v "$name" |
            tr -d '\r' | awk -v n="$name" '$1 == n { print $3 }')"
    done
}

stored_are() { [ "$(stored | tr '\n' ' ')" = "$1" ]; }
spoken() { [ "$(stream_count)" -ge 1 ]; }

start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\help-settings.txt'
look wait 20 foreground-is "$notepad"
focus "$notepad"
keys shift+F1
look wait 10 foreground-is "$help"
look text-is "$help" Edit "$SCENE_DIR/page.txt"
look text "$help" >"$SCENE_DIR/help.txt"
grep -qxF $'Button\t"Click to Hide"' "$SCENE_DIR/help.txt" || {
    log "the help window has no \"Click to Hide\" button; it has:"
    cat "$SCENE_DIR/help.txt" >&2
    exit 1
}

# Alt+C opens the menu on its first item, Enter chooses it.
focus "$help"
keys alt+c Return
wait_for 30 "the six values in the registry" stored_are \
    "VisualTip 0x0 VoiceTip 0x0 SpeakBefore 0x0 SpeakAfter 0x1 NumberEcho 0x0 CharacterEcho 0x0 "

end_programs
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\help-settings.txt'
look wait 20 foreground-is "$notepad"
focus "$notepad"
type_text "quiet capture"
keys ctrl+a ctrl+c
look wait 10 clipboard-is "$(text_file copied.txt "quiet capture")"
# The capture speaks what it took (SpeakAfter is on); by then a tip would be shown.
wait_for 30 "the captured text spoken" spoken
look windows | grep -q $'\tvisible\t[0-9]*\tStatic\t' && {
    log "a tip is shown although the visual acknowledgment is off"
    exit 1
}
true
