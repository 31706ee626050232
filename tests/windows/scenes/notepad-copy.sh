#!/usr/bin/env bash
# Text typed into Wine's notepad with real key events, then Ctrl+A and Ctrl+C: the clipboard
# holds the text, and notepad still does.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="notepad-copy.txt - Notepad"
text="Notepad copies what the keys typed, 42 times."
: >"$WINEPREFIX/drive_c/notepad-copy.txt"
start_program 'C:\windows\system32\notepad.exe' 'C:\notepad-copy.txt'
look wait 20 has-class Notepad
look wait 10 foreground-is "$title"
focus "$title"
typed=$(text_file typed.txt "$text")
type_text "$text"
look wait 10 text-is "$title" Edit "$typed"
keys ctrl+a ctrl+c
look wait 10 clipboard-is "$typed"
look text-is "$title" Edit "$typed"
