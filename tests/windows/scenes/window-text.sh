#!/usr/bin/env bash
# Shift+F7 on a dialog box with password fields of two edit classes (Edit and RichEdit20W): the
# clipboard gets the dialog's title and the class and text of each visible control, the other
# rich edit field's too, but not the passwords, which Wine itself hands to any program that asks
# (scene-look reads them), nor the hidden label. Nothing Narrix.exe writes (its trace lines, the
# engine's output of the words it speaks) holds a password.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="Sign in to the library"
start_narrix
start_maker dialog "$title"
look wait 20 foreground-is "$title"
focus "$title"
look text "$title" >"$SCENE_DIR/dialog.txt"
for field in $'Edit\t"s3cret-Pa55"' $'RichEdit20W\t"r1ch-Quokka"'; do
    grep -qxF "$field" "$SCENE_DIR/dialog.txt" || {
        log "Wine did not hand the password ($field) to scene-look; the scene proves nothing here"
        exit 1
    }
done
narrix_ready
keys shift+F7
expected=$(text_file expected.txt "WINDOW: $title"$'\r\n[Static] &User name:\r\n[Edit] reader\r\n[Static] &Password:\r\n[Button] &Remember me\r\n[Static] &Library:\r\n[RichEdit20W] Main branch\r\n[Static] P&IN:\r\n[Button] OK\r\n[Button] Cancel\r\n')
look wait 10 clipboard-is "$expected"
tip_shown "Window text captured  | Space Bar: Toggle Speech Speech (stop and start) |  Esc: Stop Speech  |  Shift+F1 Help"
wait_for 30 "the speech of the window text" stream_opened 1
# A piece of each password that the engine's spelling of it keeps too ("sThreecret", "Quokka").
if grep -qiE "cret|quokka" "$NARRIX_LOG"; then
    log "Narrix.exe's output holds a password"
    exit 1
fi
