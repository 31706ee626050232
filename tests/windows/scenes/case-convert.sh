#!/usr/bin/env bash
# A mixed text with accented letters (one of them an accent written after its letter) and a
# letter beyond the basic plane, copied in notepad, is in Narrix.exe's buffer. Shift+F3 and
# A, then N, then I convert it in turn to ALL CAPITALS, no capitals and Initial Capitals: each
# result on the clipboard, and each time a new tip "Case converted | Shift+F1 Help" (the one
# before is dismissed by moving the mouse).
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

text="héllo WORLD école été 𐐀𐐨x"
title="case-convert.txt - Notepad"
converted="Case converted | Shift+F1 Help"
# Typed non-ASCII text may lose characters: notepad opens a file that holds it (UTF-16).
{ printf '\xff\xfe' && printf '%s' "$text" | iconv -f UTF-8 -t UTF-16LE; } \
    >"$WINEPREFIX/drive_c/case-convert.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\case-convert.txt'
look wait 20 has-class Notepad
focus "$title"
copied=$(text_file copied.txt "$text")
look wait 10 text-is "$title" Edit "$copied"
narrix_ready
keys ctrl+a ctrl+c
look wait 10 clipboard-is "$copied"

# convert KEY RESULT: the case converter on the buffer, and the key typed there.
convert() {
    # Over notepad's window (Wine follows the pointer only over its own windows).
    bounded 10 xdotool mousemove_relative --sync 15 10
    look wait 10 not text "$converted" >/dev/null
    keys shift+F3
    look wait 10 foreground-is "Narrix Case Conversion"
    wait_for 10 "X focus on the case converter" x_focus_is "$(x_window "Narrix Case Conversion")"
    keys "$1"
    look wait 10 clipboard-is "$(text_file "$1.txt" "$2")"
    tip_shown "$converted"
}
convert a "HÉLLO WORLD ÉCOLE ÉTÉ 𐐀𐐀X"
convert n "héllo world école été 𐐨𐐨x"
convert i "Héllo World École Été 𐐀𐐨x"
