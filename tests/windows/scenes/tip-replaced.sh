#!/usr/bin/env bash
# Two captures in a row while the pointer stays put: the first tip is replaced by the second
# one, a longer text, which must look exactly as the same tip shown afresh at the same place
# (after a move of the mouse has hidden it): same size, same pixels on the screen.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Two tips in a row"
first="Window information captured  |  Shift+F1 Help"
second="Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  Esc: Stop Speech  |  Shift+F1 Help"
start_narrix
start_maker copies-nothing "$title"
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
bounded 10 xdotool mousemove 400 300
keys ctrl+c
tip_shown "$first"
keys shift+F7
tip_shown "$second"
replaced=$(look image "$second" "$SCENE_DIR/replaced.bmp")
bounded 10 xdotool mousemove 600 500
look wait 10 not text "$second"
bounded 10 xdotool mousemove 400 300
keys shift+F7
tip_shown "$second"
fresh=$(look image "$second" "$SCENE_DIR/fresh.bmp")
log "the replaced tip is $replaced, the fresh one $fresh"
cmp -s "$SCENE_DIR/replaced.bmp" "$SCENE_DIR/fresh.bmp" || {
    log "the replaced tip does not look like the fresh one (replaced.bmp, fresh.bmp)"
    exit 1
}
