#!/usr/bin/env bash
# Text copied in notepad is spoken; then (once it has been, as Narrix.exe takes Spaces while it
# speaks) other text is cut to the clipboard and Shift+F6 speaks the buffer again: a second
# stream with the same sound, that of narrix-say -o for the text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="speak-again.txt - Notepad"
text="Shift and F6 say it once more."
other="These words were cut."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" -o "$SCENE_DIR/expected.wav" -- "$text" \
    >/dev/null &
expected=$!
: >"$WINEPREFIX/drive_c/speak-again.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\speak-again.txt'
look wait 20 has-class Notepad
focus "$title"
typed=$(text_file typed.txt "$text")
type_text "$text"
look wait 10 text-is "$title" Edit "$typed"
narrix_ready
keys ctrl+a ctrl+c
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
wait_for 10 "idle speech" speech_idle 1
cut=$(text_file cut.txt "$other")
type_text "$other"
look wait 10 text-is "$title" Edit "$cut"
keys ctrl+a ctrl+x
look wait 10 clipboard-is "$cut"
keys shift+F6
expect_stream 2 "$SCENE_DIR/expected.wav"
traced 'MainProc case WM_HOTKEY:case HOT_SPEAK b TavixSpeak:\n'
[ "$(stream_count)" -eq 2 ] || { log "$(stream_count) streams were played, not 2"; exit 1; }
