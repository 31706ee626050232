#!/usr/bin/env bash
# The speech rate set from the help window's menu with real keys (Alt+C, the "Speech rate"
# submenu, "Faster"): the registry holds 110, and the next copy in notepad is spoken at it, as
# narrix-say --speed 110 speaks the same text.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

help="Narrix - Help and Configuration"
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

type_in_notepad rate-menu "A little faster, please." --speed 110
keys shift+F1
look wait 10 foreground-is "$help"
focus "$help"
keys alt+c r f
wait_for 10 "the rate of 110 % in the registry" stored_rate_is 0x6e
focus "$title"
keys ctrl+a ctrl+c
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
