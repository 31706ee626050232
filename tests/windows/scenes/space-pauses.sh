#!/usr/bin/env bash
# Space while Narrix.exe speaks a copy from notepad pauses the speech, a second Space resumes it:
# the captured stream stays silent (half a second, then until the second Space) and otherwise
# holds the sound narrix-say --one-utterance -o makes for the text (less the few samples a pause
# drops). Narrix.exe took both Spaces: notepad, whose text was selected, still holds it.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="Space pauses the reading and goes on where it stopped. The second Space lets this \
sentence finish."
copy_in_notepad space-pauses "$text"
wait_for 30 "a second of speech" stream_played 1 1
keys space
wait_for 10 "pause" traced 'TavixVocalize: PAUSED\n'
wait_for 10 "half a second of silence in the paused stream" stream_silent_for 1 0.5
resume_with_space
wait "$expected"
"$WINE_LIB_DIR/compare_wav.py" --paused "$SCENE_DIR/expected.wav" "$SOUND_DIR/stream-1.wav" 2
taken='KeyboardProc if (key->vkCode == VK_SPACE &&  if (wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN) if (NarrixVocalizeIsBusy()if (PostMessageW(MainWindow,) return 1\n'
released='KeyboardProc if (wp == WM_KEYUP || wp == WM_SYSKEYUP) if (SpaceConsumed) SpaceConsumed = FALSE; return 1;\n'
if [ "$(trace_count "$taken")" -ne 2 ] || [ "$(trace_count "$released")" -ne 2 ]; then
    log "Narrix.exe did not take both Spaces, down and up"
    exit 1
fi
look text-is "$title" Edit "$typed"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
