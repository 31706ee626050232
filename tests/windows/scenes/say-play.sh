#!/usr/bin/env bash
# narrix-say.exe --play speaks through wave-out; the stream captured at the sound device holds
# the samples narrix-say -o writes for the same text, with the same data files, and plays for
# their length.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="Please remember to save your work before you close the window."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" -o "$SCENE_DIR/expected.wav" -- "$text" >/dev/null
wine_run 60 "$PROGRAM_DIR/narrix-say.exe" --play -- "$text"
expect_stream 1 "$SCENE_DIR/expected.wav"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
