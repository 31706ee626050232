# shellcheck shell=bash
# wine-lib.sh, sourced by the checks under Wine: throw-away prefixes, the virtual X display, the
# captured sound device, and waiting on states. Every step is bounded by a time-out; waiting is
# always polling for a state, never a pause of a guessed length.

export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
WINE_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

log() { echo "[$(date +%T.%3N)] $*" >&2; }

# now: seconds since the epoch, with milliseconds.
now() { date +%s.%3N; }

# seconds_since START: the seconds from START (a now) until now, with milliseconds.
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every 50 ms until it succeeds. On time-out the
# log says what did not happen and what the command said last.
wait_for() {
    local limit=$1 what=$2 output
    shift 2
    local deadline=$(($(date +%s%N) + limit * 1000000000))
    while ! output=$("$@" 2>&1); do
        if [ "$(date +%s%N)" -ge "$deadline" ]; then
            log "no $what within $limit s${output:+: $output}"
            return 1
        fi
        sleep 0.05
    done
}

# bounded SECONDS COMMAND...: COMMAND, ended when it runs longer (and killed 5 s later). It
# stays in the caller's process group, so that ending a whole scene ends it too.
bounded() {
    local limit=$1
    shift
    timeout --foreground -k 5 "$limit" "$@"
}

# wine_run SECONDS PROGRAM [ARGUMENT...]: a Windows program run to its end; its exit code.
wine_run() {
    local limit=$1
    shift
    bounded "$limit" wine "$@"
}

# new_prefix DIR: a Wine prefix in which nothing has run yet, in DIR, as WINEPREFIX. A copy of
# the prefix NARRIX_WINE_TEMPLATE names (made once by make_prefix for a whole run), or else
# made here.
new_prefix() {
    if [ -n "${NARRIX_WINE_TEMPLATE:-}" ]; then
        cp -a "$NARRIX_WINE_TEMPLATE" "$1" || return 1
        export WINEPREFIX=$1
    else
        make_prefix "$1"
    fi
}

# make_prefix DIR: a new prefix, booted and settled. Windows get no window manager's frame
# (Managed=N: they appear at once and have the focus when shown), sound goes to ALSA.
make_prefix() {
    export WINEPREFIX=$1
    log "making a Wine prefix"
    boot_step "wineboot -i" bounded 120 wineboot -i &&
        boot_step "the X11 setting" wine_run 60 reg add 'HKCU\Software\Wine\X11 Driver' \
            /v Managed /t REG_SZ /d N /f &&
        boot_step "the audio setting" wine_run 60 reg add 'HKCU\Software\Wine\Drivers' \
            /v Audio /t REG_SZ /d alsa /f &&
        boot_step "the end of the prefix's programs" bounded 60 wineserver -w
}

# boot_step WHAT COMMAND...: one step of make_prefix, its output in WINEPREFIX.boot.log.
boot_step() {
    local what=$1 status
    shift
    "$@" >>"$WINEPREFIX.boot.log" 2>&1 && return 0
    status=$?
    log "the Wine prefix could not be made: $what failed with status $status"
    cat "$WINEPREFIX.boot.log" >&2
    return 1
}

# end_prefix: ends the programs and the server of the prefix, which is thrown away (every
# program in it is one the checks started). Waiting for the server instead would cost its
# lingering time, some seconds after the last program.
end_prefix() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    bounded 20 wineserver -k 2>/dev/null || true
}

# start_display WORK: an Xvfb display of our own, as DISPLAY, with key auto-repeat off (Wine
# delivers a held hotkey again at every repeat, MOD_NOREPEAT notwithstanding). -noreset keeps
# that setting: by default the server resets it when its last client goes.
start_display() {
    local work=$1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
        2>"$work/xvfb.log" &
    XVFB_PID=$!
    wait_for 15 "virtual display" test -s "$work/display" || {
        cat "$work/xvfb.log" >&2
        return 1
    }
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    bounded 10 xset r off && wait_for 5 "key auto-repeat off" repeat_is_off
}

repeat_is_off() { bounded 10 xset q | grep -q "auto repeat:  off"; }

stop_display() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# start_sound DIR: the default ALSA device of the Wine programs becomes the capture of
# capture_audio.py in DIR: every played stream in DIR/stream-N.wav, paced at the real rate.
start_sound() {
    SOUND_DIR=$1
    mkdir -p "$SOUND_DIR" && mkfifo "$SOUND_DIR/fifo" || return 1
    cat >"$SOUND_DIR/asound.conf" <<EOF
pcm.!default { type file; slave.pcm { type null }; file "$SOUND_DIR/fifo"; format "wav" }
EOF
    export ALSA_CONFIG_PATH=$SOUND_DIR/asound.conf
    "$WINE_LIB_DIR/capture_audio.py" "$SOUND_DIR/fifo" "$SOUND_DIR" 2>"$SOUND_DIR/capture.log" &
    CAPTURE_PID=$!
    wait_for 10 "sound capture" capture_ready || { cat "$SOUND_DIR/capture.log" >&2; return 1; }
}

capture_ready() { test -e "$SOUND_DIR/ready" && kill -0 "$CAPTURE_PID"; }

stop_sound() {
    [ -n "${CAPTURE_PID:-}" ] || return 0
    kill "$CAPTURE_PID" 2>/dev/null
    wait "$CAPTURE_PID" 2>/dev/null
    CAPTURE_PID=
}

# stream_done N: stream N has been played to its end (its writer closed the device).
stream_done() { test -e "$SOUND_DIR/stream-$1.done"; }

# stream_opened N: stream N has begun.
stream_opened() { grep -q "^$1 open " "$SOUND_DIR/streams.log" 2>/dev/null; }

# stream_played N SECONDS: at least SECONDS of stream N have been played.
stream_played() {
    local taken
    taken=$(wav_seconds "$SOUND_DIR/stream-$1.wav" 2>/dev/null) &&
        awk -v t="$taken" -v s="$2" 'BEGIN { exit !(t >= s) }'
}

# stream_silent_for N SECONDS: stream N is open and its writer has sent nothing for SECONDS.
stream_silent_for() {
    awk -v n="$1" -v s="$2" -v t="$(now)" '$1 == n { last = $2; at = $3 }
        END { exit !(last == "stall" && t - at >= s) }' "$SOUND_DIR/streams.log"
}

# stream_gap_over N TIME SECONDS: stream N had a gap of at least SECONDS in its samples, from
# before TIME (a now) to after it.
stream_gap_over() {
    awk -v n="$1" -v t="$2" -v s="$3" '$1 == n && $2 == "gap" && $3 - $4 <= t && $3 >= t &&
        $4 >= s { found = 1 } END { exit !found }' "$SOUND_DIR/streams.log"
}

# stream_count: the streams opened so far.
stream_count() { grep -c ' open ' "$SOUND_DIR/streams.log" 2>/dev/null || true; }

# stream_seconds N: how long stream N took to play, from its opening to its closing.
stream_seconds() {
    awk -v n="$1" '$1 == n && $2 == "open" { a = $3 } $1 == n && $2 == "close" { b = $3 }
        END { if (a == "" || b == "") exit 1; printf "%.3f\n", b - a }' "$SOUND_DIR/streams.log"
}

# wav_seconds FILE: the length of a WAV file's samples.
wav_seconds() {
    /usr/bin/python3 -c 'import sys, wave
w = wave.open(sys.argv[1]); print(f"{w.getnframes() / w.getframerate():.3f}")' "$1"
}
