#!/usr/bin/env bash
# Shift+F7 on a dialog box with a password field: the clipboard gets the dialog's title and the
# class and text of each visible control, but not the password, which Wine itself hands to any
# program that asks (scene-look reads it), nor the hidden label. Nothing Narrix.exe writes (its
# trace lines, the engine's output of the words it speaks) holds the password.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Sign in to the library"
start_narrix
start_maker dialog "$title"
look wait 20 foreground-is "$title"
focus "$title"
look text "$title" >"$SCENE_DIR/dialog.txt"
grep -qxF $'Edit\t"s3cret-Pa55"' "$SCENE_DIR/dialog.txt" || {
    log "Wine did not hand the password to scene-look; the scene proves nothing here"
    exit 1
}
narrix_ready
keys shift+F7
expected=$(text_file expected.txt "WINDOW: $title"$'\r\n[Static] &User name:\r\n[Edit] reader\r\n[Static] &Password:\r\n[Button] &Remember me\r\n[Button] OK\r\n[Button] Cancel\r\n')
look wait 10 clipboard-is "$expected"
tip_shown "Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  Esc: Stop Speech  |  Shift+F1 Help"
wait_for 30 "the speech of the window text" stream_opened 1
if grep -qF "s3cret" "$NARRIX_LOG"; then
    log "Narrix.exe's output holds the password"
    exit 1
fi
