#!/usr/bin/env bash
# Shift+F9 in notepad with nothing selected: notepad copies nothing and the append waits for a
# copy. Shift+F7 then puts notepad's window text on the clipboard; that write of Narrix.exe's
# own ends the waiting append, so the clipboard holds the window text once, not twice, and it is
# spoken once, as narrix-say --one-utterance -o speaks it.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="once.txt - Notepad"
printf 'Once.' >"$WINEPREFIX/drive_c/once.txt"
window="WINDOW: $title"$'\r\n[Edit] Once.\r\n[msctls_statusbar32] Ln 1, Col 1\r\n'
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance -o "$SCENE_DIR/expected.wav" -- \
    "$window" >/dev/null &
expected=$!
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\once.txt'
look wait 20 has-class Notepad
focus "$title"
look wait 10 text-is "$title" Edit "$(text_file file.txt 'Once.')"
narrix_ready
keys shift+F9
wait_for 10 "start of the append" traced 'MainProc case WM_HOTKEY:case HOT_APPEND: b StartAppendCapture\n'
keys shift+F7
look wait 10 clipboard-is "$(text_file window.txt "$window")"
tip_shown "Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  Esc: Stop Speech  |  Shift+F1 Help"
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
wait_for 10 "idle speech" speech_idle 1
look clipboard-is "$SCENE_DIR/window.txt"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
