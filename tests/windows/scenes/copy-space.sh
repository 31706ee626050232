#!/usr/bin/env bash
# Space pressed at once after Ctrl+C in notepad, before any speech has begun: Narrix.exe takes
# it for speech control, so notepad's selected text is not typed over; nothing is busy yet, so
# it toggles nothing, and the speech of the copy plays as narrix-say --one-utterance -o speaks it.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="copy-space.txt - Notepad"
text="A Space right after the copy waits with the reading."
printf '%s' "$text" >"$WINEPREFIX/drive_c/copy-space.txt"
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance -o "$SCENE_DIR/expected.wav" -- \
    "$text" >/dev/null &
expected=$!
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\copy-space.txt'
look wait 20 has-class Notepad
focus "$title"
typed=$(text_file typed.txt "$text")
look wait 10 text-is "$title" Edit "$typed"
narrix_ready
keys ctrl+a
keys ctrl+c space
wait_for 10 "Space taken for speech control" traced 'MainProc case WM_APP + 21: b NarrixVocalizeTogglePlaybackPause\n'
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
if traced 'TavixVocalize: PAUSED\n'; then
    log "the Space before the speech began paused it"
    exit 1
fi
look text-is "$title" Edit "$typed"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
