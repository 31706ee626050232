#!/usr/bin/env bash
# The first line of a notepad copied with Ctrl+C, then the second line selected and Shift+F9:
# Narrix.exe has notepad copy the selection and appends it to its buffer on a new line. The
# clipboard then holds both lines, the tip says so, and the appended part is spoken as
# narrix-say --one-utterance -o speaks it, line end first.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="append.txt - Notepad"
first="The first line is copied." second="The second line is appended."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance -o "$SCENE_DIR/expected.wav" \
    -- $'\r\n'"$second" >/dev/null &
expected=$!
: >"$WINEPREFIX/drive_c/append.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\append.txt'
look wait 20 has-class Notepad
focus "$title"
type_text "$first"
keys Return
type_text "$second"
look wait 10 text-is "$title" Edit "$(text_file typed.txt "$first"$'\r\n'"$second")"
narrix_ready
keys ctrl+Home shift+End ctrl+c
look wait 10 clipboard-is "$(text_file first.txt "$first")"
tip_shown "Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
keys Down Home shift+End shift+F9
look wait 10 clipboard-is "$(text_file joined.txt "$first"$'\r\n'"$second")"
tip_shown "Selection appended | Shift+F1 Help"
wait "$expected"
expect_stream 2 "$SCENE_DIR/expected.wav"
# Narrix.exe's own Ctrl+C is not taken for the user's.
[ "$(trace_count 'MainProc case MSG_COPY:\n')" -eq 1 ] || { log "not one MSG_COPY"; exit 1; }
