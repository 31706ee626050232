#!/usr/bin/env bash
# Text copied in notepad is in Narrix.exe's buffer (its speech stopped with Esc, as Narrix.exe
# would take the Spaces typed next). Shift+F2 opens the clipboard editor on it with the keys in
# its field: Ctrl+End, then Ctrl+A, which selects nothing there, so the typed words go after the
# text and replace none of it. A click on "Save to Buffer" closes the editor and puts the edited
# text on the clipboard.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

editor="Narrix - Clipboard Editor"
copy_in_notepad editor-save "Edit me"
look wait 10 clipboard-is "$typed"
wait_for 30 "stream 1" stream_opened 1
keys Escape
wait_for 10 "idle speech" speech_idle 1

keys shift+F2
look wait 10 foreground-is "$editor"
wait_for 10 "X focus on the editor" x_focus_is "$(x_window "$editor")"
look text-is "$editor" Edit "$typed"
keys ctrl+End ctrl+a
type_text " and save"
edited=$(text_file edited.txt "Edit me and save")
look wait 10 text-is "$editor" Edit "$edited"
read -r x y < <(look centre "$editor" Button)
log "click at $x $y"
bounded 10 xdotool mousemove --sync "$x" "$y" click 1
look wait 10 clipboard-is "$edited"
look wait 10 not has-class NarrixEditor
