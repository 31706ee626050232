#!/usr/bin/env bash
# The speech rate set from the help window's menu with real keys (Alt+C, the "Speech rate"
# submenu, "Faster"): the registry holds 110, and the next copy in notepad is spoken at it, as
# narrix-say --speed 110 speaks the same text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

help="Narrix - Help and Configuration"
notepad="rate-menu.txt - Notepad"
text="A little faster, please."
bounded 60 "$LINUX_BIN/narrix-say" --data "$PROGRAM_DIR" --speed 110 -o "$SCENE_DIR/expected.wav" \
    -- "$text" >/dev/null &
expected=$!
: >"$WINEPREFIX/drive_c/rate-menu.txt"
# The scenes after this one share the prefix and expect the default settings.
forget_settings() {
    bounded 30 wine reg delete 'HKCU\Software\Narrix' /f >/dev/null 2>&1 || true
}
trap 'end_programs; forget_settings' EXIT

stored_rate() {
    bounded 30 wine reg query 'HKCU\Software\Narrix' /v SpeechRate 2>/dev/null | tr -d '\r' |
        awk '$1 == "SpeechRate" && $2 == "REG_DWORD" { print $3 }'
}
stored_rate_is() { [ "$(stored_rate)" = "$1" ]; }

start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\rate-menu.txt'
look wait 20 has-class Notepad
focus "$notepad"
typed=$(text_file typed.txt "$text")
type_text "$text"
look wait 10 text-is "$notepad" Edit "$typed"
narrix_ready
keys shift+F1
look wait 10 foreground-is "$help"
focus "$help"
keys alt+c r f
wait_for 10 "the rate of 110 % in the registry" stored_rate_is 0x6e
focus "$notepad"
keys ctrl+a ctrl+c
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
