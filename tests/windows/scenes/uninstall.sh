#!/usr/bin/env bash
# The uninstaller in silent mode while the installed Narrix.exe runs: it quits Narrix (exit code
# 0) and leaves no file of the installation, no shortcut, no Run value and no uninstall entry;
# the settings stay, as the silent mode keeps them.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"
# shellcheck source=../install-lib.sh
. "$(dirname "$0")/../install-lib.sh"

folder=$(installed_folder) || { log "no installation (the install scene comes first)"; exit 1; }
unix_folder=$(bounded 30 winepath -u "$folder")
PROGRAM_DIR=$unix_folder
bounded 30 wine reg add 'HKCU\Software\Narrix' /v SpeakAfter /t REG_DWORD /d 0 /f >/dev/null
start_narrix
narrix_ready
# The uninstaller runs from a copy of its own and returns at once: the scene waits for its work.
wine_run 60 "$folder\\uninstall.exe" /S
wait_for 30 "end of Narrix.exe" ended "$NARRIX_PID"
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "Narrix.exe exited with code $status"; exit 1; }
wait_for 30 "the installation folder removed" test ! -e "$unix_folder"
wait_for 30 "the uninstall entry removed" not_there installed_folder
not_there reg_value "$RUN_KEY" Narrix || { log "the Run value is still there"; exit 1; }
[ -z "$(shortcuts)" ] || { log "a shortcut is left: $(shortcuts)"; exit 1; }
left=$(find "$WINEPREFIX/drive_c/users" -iname '*narrix*' 2>/dev/null)
[ -z "$left" ] || { log "left behind: $left"; exit 1; }
[ "$(reg_value 'HKCU\Software\Narrix' SpeakAfter)" = 0x0 ] || { log "the settings are gone"; exit 1; }
