#!/usr/bin/env bash
# Shift+F9 leaves no Shift key down. In a window that copies a known text at Ctrl+C and shows
# the characters typed into it: a quick Shift+F9 tap, then letters, which arrive small; then
# Shift+F9 with the right Shift key held, let go once the append is done, then letters: small
# again. Both appends happened.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Letters stay small"
text="The copied line."
start_narrix
start_maker copies-text "$title" "$text" 0
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys shift+F9
look wait 10 clipboard-is "$(text_file once.txt "$text")"
tip_shown "Selection appended | Shift+F1 Help"
type_text abc
look wait 10 text-is "$title" Static "$(text_file small.txt abc)"

# The right Shift key alone is keycode 62: xdotool's Shift_R presses the left one too.
log "keys: right Shift down, F9"
bounded 10 xdotool keydown 62 key F9
look wait 10 clipboard-is "$(text_file twice.txt "$text"$'\r\n'"$text")"
log "keys: right Shift up"
bounded 10 xdotool keyup 62
type_text def
look wait 10 text-is "$title" Static "$(text_file still-small.txt abcdef)"
