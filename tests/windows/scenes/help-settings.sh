#!/usr/bin/env bash
# Shift+F1 opens Narrix's help window: its read-only page holds the 34 lines of the help text and
# a "Click to Hide" button sits below it. Each choice in its Configuration menu, made with real
# keys (Alt+C, arrows, Enter), writes all six settings to the registry, as reg.exe reads them:
# all six are turned from their defaults, one by one. After a restart the settings hold: a
# capture speaks its tip (not the text) and shows none; and one more choice writes the five
# others as the restart read them (a program that read nothing would write the defaults) and
# turns the sixth back, which shows it read that one too.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

help="Narrix - Help and Configuration"
notepad="help-settings.txt - Notepad"
tip="Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance -o "$SCENE_DIR/expected.wav" -- "$tip" \
    >/dev/null &
expected=$!
: >"$WINEPREFIX/drive_c/help-settings.txt"
# The scenes after this one share the prefix and expect the default settings.
forget_settings() {
    bounded 30 wine reg delete 'HKCU\Software\Narrix' /f >/dev/null 2>&1 || true
}
trap 'end_programs; forget_settings' EXIT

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

# The registry's six values as "NAME VALUE" lines, in the order of the settings.
stored() {
    bounded 30 wine reg query 'HKCU\Software\Narrix' | tr -d '\r' | awk '$2 == "REG_DWORD" {
        value[$1] = $3 } END { split("VisualTip VoiceTip SpeakBefore SpeakAfter NumberEcho " \
        "CharacterEcho", names); for (i = 1; i <= 6; i++) printf "%s %s ", names[i], value[names[i]] }'
}

stored_are() { [ "$(stored)" = "$1" ]; }

# choose N: the Nth item (from 0, separators not counted) of the Configuration menu, which Alt+C
# opens on its first item.
choose() {
    local down=() i
    for ((i = 0; i < $1; i++)); do down+=(Down); done
    keys alt+c "${down[@]}" Return
}

open_help() {
    keys shift+F1
    look wait 10 foreground-is "$help"
    focus "$help"
}

start_narrix first
start_program 'C:\windows\system32\notepad.exe' 'C:\help-settings.txt'
look wait 20 has-class Notepad
focus "$notepad"
narrix_ready
if bounded 30 wine reg query 'HKCU\Software\Narrix' >/dev/null 2>&1; then
    log "the prefix holds settings before the scene"
    exit 1
fi
open_help
look text-is "$help" Edit "$SCENE_DIR/page.txt"
look text "$help" >"$SCENE_DIR/help.txt"
grep -qxF $'Button\t"Click to Hide"' "$SCENE_DIR/help.txt" || {
    log "the help window has no \"Click to Hide\" button; it has:"
    cat "$SCENE_DIR/help.txt" >&2
    exit 1
}
choose 0
wait_for 10 "the six values in the registry" stored_are \
    "VisualTip 0x0 VoiceTip 0x0 SpeakBefore 0x0 SpeakAfter 0x1 NumberEcho 0x0 CharacterEcho 0x0 "
for item in 1 2 3 4 5; do choose "$item"; done
wait_for 10 "the six settings turned" stored_are \
    "VisualTip 0x0 VoiceTip 0x1 SpeakBefore 0x1 SpeakAfter 0x0 NumberEcho 0x1 CharacterEcho 0x1 "

maker close NarrixController
wait_for 30 "end of the first Narrix.exe" ended "$NARRIX_PID"
start_narrix second
focus "$notepad"
typed=$(text_file typed.txt "quiet capture")
type_text "quiet capture"
look wait 10 text-is "$notepad" Edit "$typed"
narrix_ready
keys ctrl+a ctrl+c
look wait 10 clipboard-is "$typed"
# Spoken acknowledgment on, speaking of the capture off: what is spoken is the tip's text; and
# by the time it is spoken a visual tip would be shown.
wait_for 30 "a second of speech" stream_played 1 1
if look windows | grep -q $'\tvisible\t[0-9]*\tStatic\t'; then
    log "a tip is shown although the visual acknowledgment is off"
    exit 1
fi
keys Escape
wait_for 10 "end of stream 1" stream_done 1
wait "$expected"
"$WINE_LIB_DIR/compare_wav.py" --cut "$SCENE_DIR/expected.wav" "$SOUND_DIR/stream-1.wav" 2
open_help
choose 5
wait_for 10 "the settings as the restart read them" stored_are \
    "VisualTip 0x0 VoiceTip 0x1 SpeakBefore 0x1 SpeakAfter 0x0 NumberEcho 0x1 CharacterEcho 0x0 "
