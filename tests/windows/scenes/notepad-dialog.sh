#!/usr/bin/env bash
# Ctrl+O in Wine's notepad opens the standard Open dialog: a dialog-class window that takes the
# foreground by itself and whose child windows' texts another process reads; Esc closes it and
# the foreground goes back to notepad.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="notepad-dialog.txt - Notepad"
: >"$WINEPREFIX/drive_c/notepad-dialog.txt"
start_program 'C:\windows\system32\notepad.exe' 'C:\notepad-dialog.txt'
look wait 20 has-class Notepad
look wait 10 foreground-is "$title"
focus "$title"
keys ctrl+o
look wait 10 foreground-is Open
look windows | grep -q $'\tvisible\t[0-9]*\t#32770\tOpen$' || {
    log "the Open dialog is not a visible window of class #32770"
    exit 1
}
look text Open >"$SCENE_DIR/dialog.txt"
for child in $'Static\t"File &name:"' $'Button\t"&Open"' $'Button\t"Cancel"'; do
    grep -qxF "$child" "$SCENE_DIR/dialog.txt" || {
        log "the dialog has no child \"$child\"; it has:"
        cat "$SCENE_DIR/dialog.txt" >&2
        exit 1
    }
done
keys Escape
look wait 10 foreground-is "$title"
look wait 10 not has-class '#32770'
