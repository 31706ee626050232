#!/usr/bin/env bash
# Text copied in notepad is spoken; then (once it has been, as Narrix.exe takes Spaces while it
# speaks) other text is cut to the clipboard and Shift+F6 speaks the buffer again: a second
# stream with the same sound, that of narrix-say --one-utterance -o for the text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="Shift and F6 say it once more."
other="These words were cut."
copy_in_notepad speak-again "$text"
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
