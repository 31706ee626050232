#!/usr/bin/env bash
# A close request to Narrix.exe's hidden controller window while it speaks a copy: the utterance
# plays to its end (the sound of narrix-say --one-utterance -o for the text), then the program
# shuts down in order and exits with code 0.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="A close request lets this sentence end."
copy_in_notepad close-exit "$text"
wait_for 30 "stream 1" stream_opened 1
maker close NarrixController
wait_for 30 "end of Narrix.exe" ended "$NARRIX_PID"
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "Narrix.exe exited with code $status"; exit 1; }
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
# The close came while the utterance played, and the worker ended after it.
destroyed=$(grep -nF ':dispatch_exception "MainProc case WM_DESTROY:\n"' "$NARRIX_LOG" | cut -d: -f1)
played=$(grep -nF ':dispatch_exception "SpeechWorker a TavixVocalizePlaySamples\n"' "$NARRIX_LOG" |
    cut -d: -f1)
if [ -z "$destroyed" ] || [ -z "$played" ] || [ "$destroyed" -gt "$played" ]; then
    log "the close request did not come while Narrix.exe spoke"
    exit 1
fi
traced 'SpeechWorker a TavixVocalizerTerminate exit return 0\n'
