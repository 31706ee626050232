#!/usr/bin/env bash
# Narrix.exe's notification icon: its window is in the notification area of Wine's desktop shell
# while Narrix runs. A right click on it opens its menu, whose last item, "Quit Narrix", ends
# the program through its shutdown with exit code 0, and the icon's window goes.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

icon_class=__winex11_tray_icon
start_narrix
narrix_ready
wait_for 30 "Narrix.exe's icon added" traced 'TavixAddTrayIcon a Shell_NotifyIconW(NIM_ADD) TRUE\n'
look wait 20 rect "$icon_class" >"$SCENE_DIR/icon.txt"
read -r left top right bottom <"$SCENE_DIR/icon.txt"
log "the icon's window: $left,$top to $right,$bottom"
bounded 10 xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2))
bounded 10 xdotool click 3
look wait 10 rect '#32768' >"$SCENE_DIR/menu.txt"
read -r left top right bottom <"$SCENE_DIR/menu.txt"
log "the menu: $left,$top to $right,$bottom"
traced 'TavixTrayMenu b TrackPopupMenu\n'
# "Quit Narrix" is the last item: a little above the menu's lower border.
bounded 10 xdotool mousemove $((left + 30)) $((bottom - 10))
bounded 10 xdotool click 1
wait_for 30 "end of Narrix.exe" ended "$NARRIX_PID"
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "Narrix.exe exited with code $status"; exit 1; }
traced 'MainProc case WM_DESTROY:\n'
traced 'SpeechWorker a TavixVocalizerTerminate exit return 0\n'
look wait 10 not rect "$icon_class"
