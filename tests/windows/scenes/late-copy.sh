#!/usr/bin/env bash
# Ctrl+C in a program that is busy with it for 500 ms before its copy lands: Narrix.exe waits for
# it instead of taking the window's information at 180 ms. The tip is the text's, the speech is
# the copied text as narrix-say --one-utterance -o speaks it, and the clipboard keeps it.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Copies late"
text="This copy lands half a second late."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance -o "$SCENE_DIR/expected.wav" -- \
    "$text" >/dev/null &
expected=$!
start_narrix
start_maker copies-text "$title" "$text" 500
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys ctrl+c
tip_shown "Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
wait_for 10 "idle speech" speech_idle 1
look clipboard-is "$(text_file copied.txt "$text")"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
