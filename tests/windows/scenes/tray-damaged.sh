#!/usr/bin/env bash
# Narrix.exe from a copy of the program folder whose voice's stored sound (the .onnx.data
# beside the model) is cut to 1 MB: the speech service cannot start, and the tooltip of its
# notification icon, as Wine's shell shows it with the pointer on the icon, names that file;
# so does the balloon.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

icon_class=__winex11_tray_icon
copy=$WINEPREFIX/drive_c/Damaged
rm -rf "$copy" && cp -r "$PROGRAM_DIR" "$copy"
truncate -s 1M "$copy/models/en_US-hfc_male-medium.onnx.data"
PROGRAM_DIR=$copy
start_narrix
narrix_ready
wait_for 30 "the speech service's failure" traced \
    'SpeechWorker a LeaveCriticalSection Unable to initialize TavixVocalizer return 1\n'
reason='models\en_US-hfc_male-medium.onnx.data cannot be read'
look wait 20 rect "$icon_class" >"$SCENE_DIR/icon.txt"
read -r left top right bottom <"$SCENE_DIR/icon.txt"
bounded 10 xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2))
# The shell shows both as windows titled with their texts: the tooltip, then the balloon.
look wait 20 text "$(printf 'Narrix\nNo speech: %s' "$reason")" >/dev/null
look wait 10 text "$reason" >/dev/null
