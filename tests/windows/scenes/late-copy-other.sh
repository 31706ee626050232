#!/usr/bin/env bash
# Ctrl+C in a program that copies nothing and stays busy with the key for 0.9 s, while another
# program puts its own text on the clipboard 0.3 s after the Ctrl+C: Narrix.exe waits for the
# busy program only, takes the window's information, and neither reads the other program's
# text nor replaces it on the clipboard.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Busy and copies nothing"
secret="vault zebra password"
start_narrix
start_maker writer "$secret"
look wait 20 has-class SceneMakeWriter
start_maker copies-nothing "$title" 900
look wait 20 foreground-is "$title"
focus "$title"
narrix_ready
keys ctrl+c
tip_shown "Window information captured  |  Shift+F1 Help"
look clipboard-is "$(text_file secret.txt "$secret")"
look not text "Text captured  | Space Bar: Toggle Speech Speech (stop and start)  |  Esc: Stop Speech  |  Shift+F1 Help"
