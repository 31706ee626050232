# shellcheck shell=bash
# scene-lib.sh, sourced by each scene (tests/windows/scenes/NAME.sh), which run-scenes starts
# with these set: WINEPREFIX, DISPLAY, ALSA_CONFIG_PATH, SOUND_DIR (this scene's captured
# streams), SCENE_DIR (its own folder), PROGRAM_DIR (the Windows programs and their data files),
# LINUX_BIN (the Linux programs), LOOK (scene-look.exe), MAKER (scene-make.exe, by its path in
# drive C). A scene fails at its first failing step (set -e) and ends the programs it started on
# its way out.
set -euo pipefail
# shellcheck source=wine-lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/wine-lib.sh"

STARTED=()
trap end_programs EXIT

# look COMMAND...: scene-look.exe (window queries, clipboard reads, the foreground window).
look() {
    log "look $*"
    bounded 60 wine "$LOOK" "$@"
}

# maker COMMAND...: scene-make.exe run to its end (a close request).
maker() {
    log "scene-make $*"
    bounded 60 wine "$MAKER" "$@"
}

# start_maker COMMAND...: a window of scene-make.exe in the background, until it is closed.
start_maker() { start_program "$MAKER" "$@"; }

# start_program WINDOWS-PATH [ARGUMENT...]: a Windows program in the background, by its Windows
# path (so that `$!` is the program itself and its image name is the one Windows would show).
start_program() {
    log "start $*"
    wine "$@" >>"$SCENE_DIR/programs.log" 2>&1 &
    STARTED+=($!)
}

# end_programs: ends the programs this scene started, by their process ids.
end_programs() {
    local pid
    for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${STARTED[@]}"; do wait "$pid" 2>/dev/null || true; done
    STARTED=()
}

# x_window TITLE: the X window of the Wine window titled TITLE, once X has it (titles are
# unique per scene: an earlier window of the same title may still be closing).
x_window() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')
    wait_for 10 "X window titled \"$1\"" x_search "^$pattern\$" && x_search "^$pattern\$"
}

x_search() { bounded 10 xdotool search --name "$1" | head -n 1 | grep .; }

x_focus_is() { [ "$(bounded 10 xdotool getwindowfocus)" = "$1" ]; }

# focus TITLE: makes that window the foreground window of Wine and of X. With no window
# manager neither follows the other: SetForegroundWindow from scene-look first, then the X
# focus, and then both must agree.
focus() {
    local title=$1 xid
    log "focus \"$title\""
    xid=$(x_window "$title")
    look activate "$title"
    bounded 10 xdotool windowfocus --sync "$xid"
    look wait 5 foreground-is "$title"
    wait_for 5 "X focus on \"$title\"" x_focus_is "$xid"
}

# keys KEY...: real key events (xdotool key), e.g. keys ctrl+a ctrl+c.
keys() {
    log "keys $*"
    bounded 10 xdotool key --delay 30 "$@"
}

# type_text TEXT: typed as real key events. ASCII only: other characters need a keymap change
# per character that Wine may read only after the key, and are then lost at this speed.
type_text() {
    log "type \"$1\""
    bounded 60 xdotool type --delay 8 -- "$1"
}

# text_file NAME TEXT: TEXT in SCENE_DIR/NAME, as scene-look's *-is commands compare it.
text_file() {
    printf '%s' "$2" >"$SCENE_DIR/$1"
    echo "$SCENE_DIR/$1"
}

# expect_stream N EXPECTED.wav: stream N was played to its end, holds the samples of the WAV
# file (within 2 steps, between the silence Wine may pad it with), and took at least their
# playing time (the capture is paced).
expect_stream() {
    local n=$1 expected=$2 played length
    wait_for 30 "end of stream $n" stream_done "$n"
    "$WINE_LIB_DIR/compare_wav.py" --padded "$expected" "$SOUND_DIR/stream-$n.wav" 2
    played=$(stream_seconds "$n")
    length=$(wav_seconds "$expected")
    log "stream $n: $length s of sound played in $played s"
    awk -v p="$played" -v l="$length" 'BEGIN { exit !(p >= 0.95 * l) }' || {
        log "stream $n played faster than real time"
        return 1
    }
}

# start_narrix [NAME]: Narrix.exe of PROGRAM_DIR in the background as NARRIX_PID, its output and
# trace lines (the debugger output, which Wine shows with warn+seh) in NARRIX_LOG, that is
# SCENE_DIR/NAME.log (narrix.log).
# shellcheck disable=SC2120 # NAME is optional
start_narrix() {
    NARRIX_LOG=$SCENE_DIR/${1:-narrix}.log
    log "start Narrix.exe (${1:-narrix})"
    WINEDEBUG=-all,warn+seh wine "$PROGRAM_DIR/Narrix.exe" >"$NARRIX_LOG" 2>&1 &
    NARRIX_PID=$!
    STARTED+=("$NARRIX_PID")
}

# narrix_ready: waits until Narrix.exe's hotkeys and keyboard hook are in place: the speech
# worker, whose first line it waits for, starts after them.
narrix_ready() { wait_for 30 "start of Narrix.exe" traced 'SpeechWorker arrive \n'; }

# speech_idle N: Narrix.exe's speech worker has become idle N times: each time the last text
# queued has been spoken (or stopped). Until then the keyboard observer takes Spaces.
speech_idle() {
    traced_times "$1" 'SpeechWorker in if (!SpeechQueue.empty()) else a InterlockedExchange(&SpeechBusy, 0)\n'
}

# ended PID: the process has ended (it may wait to be reaped).
ended() { [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# tip_shown TEXT: a tip with that text is shown (a visible window of that title).
tip_shown() { look wait 10 text "$1" >/dev/null; }

# traced LINE: NARRIX_LOG holds the trace line LINE, written as Wine shows it (C escapes, so a
# line end is the two characters \n). Wine shows each line twice, at OutputDebugStringA and
# at the exception that hands it to a debugger; the second counts.
traced() { grep -qF -- ":dispatch_exception \"$1\"" "$NARRIX_LOG"; }

# trace_count LINE: how often NARRIX_LOG holds the trace line LINE.
trace_count() { grep -cF -- ":dispatch_exception \"$1\"" "$NARRIX_LOG" || true; }

# traced_times N LINE: NARRIX_LOG holds the trace line LINE at least N times.
traced_times() { [ "$(trace_count "$2")" -ge "$1" ]; }

# type_in_notepad NAME TEXT [OPTION...]: Narrix.exe and a notepad on C:\NAME.txt start, and
# once Narrix.exe is ready the text is typed with real keys. Sets title, typed (the file of the
# typed text) and expected (the process writing $SCENE_DIR/expected.wav, the sound of
# narrix-say --one-utterance -o for the text, with the OPTIONs given).
type_in_notepad() {
    local name=$1 text=$2
    shift 2
    title="$name.txt - Notepad"
    bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --one-utterance "$@" \
        -o "$SCENE_DIR/expected.wav" -- "$text" >/dev/null &
    expected=$!
    : >"$WINEPREFIX/drive_c/$name.txt"
    start_narrix
    start_program 'C:\windows\system32\notepad.exe' "C:\\$name.txt"
    look wait 20 has-class Notepad
    focus "$title"
    typed=$(text_file typed.txt "$text")
    type_text "$text"
    look wait 10 text-is "$title" Edit "$typed"
    narrix_ready
}

# copy_in_notepad NAME TEXT: type_in_notepad, then the text is selected and copied with real
# keys.
copy_in_notepad() {
    type_in_notepad "$1" "$2"
    keys ctrl+a ctrl+c
}

# resume_with_space: a second Space resumes the paused stream 1, which then plays to its end,
# its gap lasting until that Space.
resume_with_space() {
    local resumed
    resumed=$(now)
    keys space
    wait_for 10 "resumption" traced 'TavixVocalize: RESUMED\n'
    wait_for 30 "end of stream 1" stream_done 1
    stream_gap_over 1 "$resumed" 0.5 || {
        log "no gap in stream 1 lasted until the second Space"
        exit 1
    }
}
