#!/usr/bin/env bash
# Space pressed at once after Ctrl+C in notepad, before any speech has begun: Narrix.exe takes it
# for speech control, so notepad's selected text is not typed over, and the speech of the copy
# starts paused; a second Space resumes it, and it plays as narrix-say --one-utterance -o speaks
# it.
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
wait_for 10 "paused start" traced 'TavixVocalize: PAUSED\n'
wait_for 30 "half a second of silence in the paused stream" stream_silent_for 1 0.5
# Wine's wave-out has taken a few samples before the pause, and plays them.
if stream_played 1 0.2; then
    log "the speech did not start paused: $(wav_seconds "$SOUND_DIR/stream-1.wav") s played"
    exit 1
fi
look text-is "$title" Edit "$typed"
resume_with_space
wait "$expected"
"$WINE_LIB_DIR/compare_wav.py" --paused "$SCENE_DIR/expected.wav" "$SOUND_DIR/stream-1.wav" 2
look text-is "$title" Edit "$typed"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
