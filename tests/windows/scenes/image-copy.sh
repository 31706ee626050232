#!/usr/bin/env bash
# Ctrl+C in a program that copies an image: Narrix.exe captures the window's information in its
# buffer (its tip says so), and the clipboard keeps the image, which pastes as an image.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Picture to copy"
start_narrix
start_maker copies-image "$title"
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys ctrl+c
tip_shown "Window information captured  |  Shift+F1 Help"
size=$(look clipboard-image | tr -d '\r\n')
[ "$size" = 40x30 ] || { log "the clipboard's image is $size, not 40x30"; exit 1; }
look not clipboard
