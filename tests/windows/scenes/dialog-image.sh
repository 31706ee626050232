#!/usr/bin/env bash
# Ctrl+C in a dialog box: with the keyboard focus in a text field, the copied text is what
# Narrix.exe keeps; with the focus on a check box, it puts the dialog's image on the clipboard,
# a bitmap of the dialog's size, keeps no text (Shift+F6 has nothing to speak and beeps) and
# says so in its tip.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Sign in to the library"
start_narrix
start_maker dialog "$title"
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys Home shift+End ctrl+c
look wait 10 clipboard-is "$(text_file name.txt reader)"
tip_shown "Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
wait_for 30 "end of stream 1" stream_done 1
wait_for 10 "idle speech" speech_idle 1

keys Tab Tab ctrl+c
tip_shown "Window image captured  |  Shift+F1 Help"
size=$(look size "$title")
image=$(look clipboard-image)
log "the dialog is $size, the image $image"
[ "$image" = "$size" ] || { log "the image is not of the dialog's size"; exit 1; }
look not clipboard
keys shift+F6
wait_for 10 "a beep" traced 'MainProc case WM_HOTKEY:case HOT_SPEAK b MessageBeep:\n'
[ "$(stream_count)" -eq 1 ] || { log "$(stream_count) streams were played, not 1"; exit 1; }
