#!/usr/bin/env bash
# The uninstaller in silent mode while the installed Narrix.exe runs. It returns once its work
# is done: at that moment Narrix has quit (exit code 0) and no file of the installation, no
# shortcut, no Run value, no uninstall entry and no programs folder the installation made is
# left, and the temporary folder holds nothing of it but the uninstaller's own file, which a
# program cannot delete while it runs: it moved there, and goes as soon as the uninstaller has
# ended. The settings stay, as the silent mode keeps them. Then, with a programs folder that was
# there before the installation, an installation and its uninstallation leave that folder.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"
# shellcheck source=../install-lib.sh
. "$(dirname "$0")/../install-lib.sh"

folder=$(installed_folder) || { log "no installation (the install scene comes first)"; exit 1; }
unix_folder=$(bounded 30 winepath -u "$folder")
programs=$(dirname "$unix_folder")
temp=$(bounded 30 winepath -u "$(bounded 30 wine cmd /c echo '%TEMP%' | tr -d '\r')")
[ -d "$temp" ] || { log "no temporary folder: $temp"; exit 1; }
ls -A "$temp" >"$SCENE_DIR/temp-before.txt"
PROGRAM_DIR=$unix_folder
bounded 30 wine reg add 'HKCU\Software\Narrix' /v SpeakAfter /t REG_DWORD /d 0 /f >/dev/null
start_narrix
narrix_ready

# nothing_left: no trace of the installation but, in the temporary folder, at most
# the uninstaller's own file.
nothing_left() {
    [ ! -e "$unix_folder" ] || { log "the installation's folder is left: $(find "$unix_folder")"; return 1; }
    not_there installed_folder || { log "the uninstall entry is left"; return 1; }
    not_there reg_value "$RUN_KEY" Narrix || { log "the Run value is left"; return 1; }
    [ -z "$(shortcuts)" ] || { log "a shortcut is left: $(shortcuts)"; return 1; }
    local left
    left=$(find "$WINEPREFIX/drive_c/users" -iname '*narrix*' 2>/dev/null)
    [ -z "$left" ] || { log "left behind: $left"; return 1; }
}
new_in_temp() { ls -A "$temp" | comm -13 "$SCENE_DIR/temp-before.txt" -; }
temp_as_before() { [ -z "$(new_in_temp)" ]; }

wine_run 60 "$folder\\uninstall.exe" /S
ended "$NARRIX_PID" || { log "Narrix.exe still runs when the uninstaller returns"; exit 1; }
nothing_left
[ ! -e "$programs" ] || { log "the programs folder the installation made is left"; exit 1; }
new=$(new_in_temp)
log "new in the temporary folder when the uninstaller returned: ${new:-nothing}"
if [ -n "$new" ]; then
    [ "$(printf '%s\n' "$new" | wc -l)" -eq 1 ] && [ -f "$temp/$new" ] &&
        [ "$(head -c 2 "$temp/$new")" = MZ ] || { log "more than the uninstaller's file"; exit 1; }
fi
wait_for 10 "the uninstaller's own file gone" temp_as_before
status=0
wait "$NARRIX_PID" || status=$?
[ "$status" -eq 0 ] || { log "Narrix.exe exited with code $status"; exit 1; }
[ "$(reg_value 'HKCU\Software\Narrix' SpeakAfter)" = 0x0 ] || { log "the settings are gone"; exit 1; }

# A programs folder of the user's, there before the installation, stays.
mkdir -p "$programs"
wine_run 60 'C:\Narrix-setup-x64.exe' /S
[ "$(installed_folder)" = "$folder" ]
wine_run 60 "$folder\\uninstall.exe" /S
nothing_left
[ -d "$programs" ] || { log "the programs folder that was there before is gone"; exit 1; }
rmdir "$programs"
wait_for 10 "the uninstaller's own file gone" temp_as_before
