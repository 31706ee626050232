#!/usr/bin/env bash
# Text typed into Wine's notepad, then Ctrl+A and Ctrl+C with Narrix.exe running: notepad makes
# its copy (the clipboard holds the text) and keeps its text, and Narrix.exe speaks what was
# copied: the captured wave-out stream holds the samples narrix-say --one-utterance -o writes for
# that text. Its trace lines hold nothing of the text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="Narrix reads what was copied, 42 times over."
copy_in_notepad copy-speaks "$text"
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
