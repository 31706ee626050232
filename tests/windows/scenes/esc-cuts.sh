#!/usr/bin/env bash
# Esc while Narrix.exe speaks a copy from notepad: the speech stops at once. The captured stream
# holds the beginning of the sound narrix-say --one-utterance -o makes for the text and ends well
# before its end; Esc still reached notepad, which ignores it.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="Esc stops the reading at once. This sentence goes on long enough to be cut well before \
its end, and so does the one that follows it."
copy_in_notepad esc-cuts "$text"
wait_for 30 "a second of speech" stream_played 1 1
keys Escape
wait_for 10 "end of stream 1" stream_done 1
wait "$expected"
"$WINE_LIB_DIR/compare_wav.py" --cut "$SCENE_DIR/expected.wav" "$SOUND_DIR/stream-1.wav" 2
played=$(wav_seconds "$SOUND_DIR/stream-1.wav") length=$(wav_seconds "$SCENE_DIR/expected.wav")
log "$played s of $length s played"
awk -v p="$played" -v l="$length" 'BEGIN { exit !(p < l / 2) }' || {
    log "the speech was not cut well before its end"
    exit 1
}
traced 'MainProc WM_APP+20: Stop returned TRUE\n'
traced 'TavixVocalize: Cancel playback\n'
look text-is "$title" Edit "$typed"
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
