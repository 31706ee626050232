#!/usr/bin/env bash
# Text copied in one notepad goes into Narrix.exe's buffer (its speech stopped with Esc, as
# Narrix.exe would take the Spaces typed next); in a second notepad, whose own text was cut to
# the clipboard, Shift+F8 puts the buffer on the clipboard and pastes it there.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

from="paste-from.txt - Notepad" to="paste-to.txt - Notepad"
text="The buffer goes where the cursor is."
other="These words were cut."
: >"$WINEPREFIX/drive_c/paste-from.txt"
: >"$WINEPREFIX/drive_c/paste-to.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\paste-from.txt'
look wait 20 has-class Notepad
focus "$from"
typed=$(text_file typed.txt "$text")
type_text "$text"
look wait 10 text-is "$from" Edit "$typed"
narrix_ready
keys ctrl+a ctrl+c
tip_shown "Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
wait_for 30 "stream 1" stream_opened 1
keys Escape
wait_for 10 "end of stream 1" stream_done 1
wait_for 10 "idle speech" speech_idle 1

start_program 'C:\windows\system32\notepad.exe' 'C:\paste-to.txt'
focus "$to"
cut=$(text_file cut.txt "$other")
type_text "$other"
look wait 10 text-is "$to" Edit "$cut"
keys ctrl+a ctrl+x
look wait 10 clipboard-is "$cut"
look wait 10 text-is "$to" Edit "$(text_file empty.txt "")"
keys shift+F8
look wait 10 text-is "$to" Edit "$typed"
look clipboard-is "$typed"
look text-is "$from" Edit "$typed"
