#!/usr/bin/env bash
# Ctrl+C in a program that copies nothing: Narrix.exe captures the window's title and program
# file instead, and puts them on the clipboard.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Nothing to copy here"
start_narrix
start_maker copies-nothing "$title"
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys ctrl+c
expected=$(text_file expected.txt "WINDOW: $title"$'\r\n'"PROGRAM: $MAKER"$'\r\n')
look wait 10 clipboard-is "$expected"
tip_shown "Window information captured  |  Shift+F1 Help"
