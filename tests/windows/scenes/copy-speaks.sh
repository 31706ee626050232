#!/usr/bin/env bash
# Text typed into Wine's notepad, then Ctrl+A and Ctrl+C with Narrix.exe running: notepad makes
# its copy (the clipboard holds the text) and keeps its text, and Narrix.exe speaks what was
# copied: the captured wave-out stream holds the samples narrix-say -o writes for that text. Its
# trace lines hold nothing of the text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="copy-speaks.txt - Notepad"
text="Narrix reads what was copied, 42 times over."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" -o "$SCENE_DIR/expected.wav" -- "$text" \
    >/dev/null &
expected=$!
: >"$WINEPREFIX/drive_c/copy-speaks.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\copy-speaks.txt'
look wait 20 has-class Notepad
focus "$title"
typed=$(text_file typed.txt "$text")
type_text "$text"
look wait 10 text-is "$title" Edit "$typed"
narrix_ready
keys ctrl+a ctrl+c
look wait 10 clipboard-is "$typed"
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
look text-is "$title" Edit "$typed"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
[ "$(trace_count 'MainProc case MSG_COPY:\n')" -eq 1 ] || { log "not one MSG_COPY"; exit 1; }
if grep -F ':dispatch_exception' "$NARRIX_LOG" | grep -qF "times over"; then
    log "a trace line holds the copied text"
    exit 1
fi
