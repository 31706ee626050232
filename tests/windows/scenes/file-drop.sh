#!/usr/bin/env bash
# Ctrl+C in a program that copies files (a file drop on the clipboard): Narrix.exe keeps their
# paths, each on a line of its own, and puts that text on the clipboard in place of the drop.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Files to copy"
mkdir -p "$WINEPREFIX/drive_c/scene files"
: >"$WINEPREFIX/drive_c/scene files/first report.txt"
: >"$WINEPREFIX/drive_c/scene files/notes.txt"
start_narrix
start_maker copies-files "$title" 'C:\scene files\first report.txt' 'C:\scene files\notes.txt'
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys ctrl+c
paths=$(text_file paths.txt $'C:\\scene files\\first report.txt\r\nC:\\scene files\\notes.txt\r\n')
look wait 10 clipboard-is "$paths"
look not clipboard-files
tip_shown "Full file path captured  |  Shift+F1 Help"
