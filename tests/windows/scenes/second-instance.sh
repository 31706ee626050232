#!/usr/bin/env bash
# A second Narrix.exe while one runs: its hotkeys are taken, so it shuts down at once (before its
# speech worker starts) with exit code 0, the first one shows its icon's balloon, and it keeps
# its hotkeys.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Keys go here"
start_narrix first
narrix_ready
first_log=$NARRIX_LOG
start_narrix second
wait_for 30 "end of the second Narrix.exe" ended "$NARRIX_PID"
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "the second Narrix.exe exited with code $status"; exit 1; }
traced 'wWinMain  One or more Narrix hotkeys are already in use\n'
if traced 'SpeechWorker arrive \n'; then
    log "the second Narrix.exe started its speech worker"
    exit 1
fi
# The first one says "Narrix is already running" in its icon's balloon.
NARRIX_LOG=$first_log wait_for 10 "the first Narrix.exe's balloon" \
    traced 'TavixShowTrayBalloon b Shell_NotifyIconW(NIM_MODIFY, NIF_INFO)\n'

# Shift+F6 with an empty buffer reaches the first one, which beeps.
NARRIX_LOG=$first_log
start_maker copies-nothing "$title"
look wait 20 foreground-is "$title"
focus "$title"
keys shift+F6
wait_for 10 "the first Narrix.exe's beep" traced 'MainProc case WM_HOTKEY:case HOT_SPEAK b MessageBeep:\n'
