#!/usr/bin/env bash
# A close request to Narrix.exe while it speaks a copy from notepad: the letters typed into
# notepad right after it all arrive while the utterance still plays and Narrix.exe still runs
# (its shutdown lets the keyboard go before it waits for the speech; a hook left in place would
# hold each key for Wine's hook time-out), and Narrix.exe then exits with code 0.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="close-keys.txt - Notepad"
printf 'A close request leaves the keyboard free while this sentence plays to its end.' \
    >"$WINEPREFIX/drive_c/close-keys.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\close-keys.txt'
look wait 20 has-class Notepad
focus "$title"
narrix_ready
keys ctrl+a ctrl+c
tip="Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
tip_shown "$tip"
# The tip goes with a move of the mouse: a window of a thread that waits for its speech to end
# would keep scene-look's text requests waiting.
bounded 10 xdotool mousemove_relative 40 40
look wait 10 not text "$tip"
wait_for 30 "stream 1" stream_opened 1
maker close NarrixController
wait_for 10 "close request" traced 'MainProc case WM_DESTROY:\n'
letters=keysarriveatoncetoo
type_text "$letters"
look wait 30 text-is "$title" Edit "$(text_file typed.txt "$letters")"
log "the typed keys arrived, $(wav_seconds "$SOUND_DIR/stream-1.wav") s of the speech played"
if ended "$NARRIX_PID" || stream_done 1; then
    log "the typed keys arrived only after the speech had ended"
    exit 1
fi
wait_for 30 "end of Narrix.exe" ended "$NARRIX_PID"
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "Narrix.exe exited with code $status"; exit 1; }
wait_for 10 "end of stream 1" stream_done 1
