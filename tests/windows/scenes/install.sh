#!/usr/bin/env bash
# The installer's welcome and notices pages, left with Esc. The installer in silent mode (/S) in
# a prefix where Narrix never was (nor the user's programs folder): the program folder in the user's programs folder with the zip's notices, the
# Start-menu shortcut, the Run value and the entry among the installed programs with its size,
# publisher, version and icon. Installed again over it, it keeps the settings and a voice the
# user put in place of ours. The installed Narrix.exe speaks a copy from notepad.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"
# shellcheck source=../install-lib.sh
. "$(dirname "$0")/../install-lib.sh"

setup='C:\Narrix-setup-x64.exe'
cp "$PROGRAM_DIR/Narrix-setup-x64.exe" "$WINEPREFIX/drive_c/"
if installed_folder >/dev/null; then
    log "the prefix holds an installation before the scene"
    exit 1
fi
programs=$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs
[ ! -e "$programs" ] || { log "the prefix has a programs folder before the scene"; exit 1; }

# Without /S: the welcome page, then the notices; Esc there leaves without installing.
start_program "$setup"
setup_pid=${STARTED[-1]}
look wait 20 text "Narrix Setup" >"$SCENE_DIR/welcome.txt"
grep -q 'Welcome to Narrix Setup' "$SCENE_DIR/welcome.txt" || { log "no welcome page"; exit 1; }
focus "Narrix Setup"
keys Return
look wait 10 text "Narrix Setup " RichEdit20W >"$SCENE_DIR/notices-page.txt"
grep -q 'ONNX Runtime 1\.' "$SCENE_DIR/notices-page.txt" || { log "no notices page"; exit 1; }
keys Escape
wait_for 10 "the end of the setup" ended "$setup_pid"
! installed_folder >/dev/null || { log "installed after Esc"; exit 1; }

wine_run 60 "$setup" /S
folder=$(installed_folder)
log "installed in $folder"
case $folder in
    *'\AppData\Local\Programs\Narrix') ;;
    *) log "not the user's programs folder: $folder"; exit 1 ;;
esac
unix_folder=$(bounded 30 winepath -u "$folder")
(cd "$unix_folder" && find . -type f | sort) >"$SCENE_DIR/files.txt"
cat >"$SCENE_DIR/expected-files.txt" <<'FILES'
./NOTICES.txt
./Narrix.exe
./QXL_ADV.dll
./README.txt
./TavixPronunciations.dict
./cmudict.dict
./models/en_US-hfc_male-medium.onnx
./models/en_US-hfc_male-medium.onnx.data
./models/en_US-hfc_male-medium.onnx.json
./onnxruntime.dll
./uninstall.exe
FILES
diff -u "$SCENE_DIR/expected-files.txt" "$SCENE_DIR/files.txt" >&2 ||
    { log "the installed files are not the package's: $(tr '\n' ' ' <"$SCENE_DIR/files.txt")"; exit 1; }
[ "$(reg_value "$RUN_KEY" Narrix)" = "\"$folder\\Narrix.exe\"" ] || {
    log "the Run value is not the installed Narrix.exe"
    exit 1
}
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
    "$PROGRAM_DIR/Narrix-windows-x64.zip" Narrix/NOTICES.txt >"$SCENE_DIR/zip-notices.txt"
cmp "$SCENE_DIR/zip-notices.txt" "$unix_folder/NOTICES.txt" || { log "not the zip's notices"; exit 1; }

# The entry among the installed programs.
version=$(sed -n 's/^project(Narrix VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../../CMakeLists.txt")
entry_is() {
    local value
    value=$(reg_value "$UNINSTALL_KEY" "$1") || { log "the uninstall entry has no $1"; exit 1; }
    [ "$value" = "$2" ] || { log "the uninstall entry's $1 is \"$value\", not \"$2\""; exit 1; }
}
entry_is DisplayName Narrix
entry_is DisplayVersion "$version"
entry_is Publisher Narrix
entry_is DisplayIcon "$folder\Narrix.exe,0"
entry_is QuietUninstallString "\"$folder\\uninstall.exe\" /S"
size=$(($(reg_value "$UNINSTALL_KEY" EstimatedSize)))
bytes=$(find "$unix_folder" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
log "EstimatedSize $size KiB for $bytes bytes"
awk -v k="$size" -v b="$bytes" 'BEGIN { exit !(k * 1024 <= b && b < (k + 16) * 1024) }' ||
    { log "EstimatedSize is not the installation's size"; exit 1; }
[ "$(shortcuts | wc -l)" -eq 1 ] || { log "shortcuts: $(shortcuts)"; exit 1; }
case $(shortcuts) in
    */'Start Menu/Programs/Narrix.lnk') ;;
    *) log "the shortcut is not in the Start menu: $(shortcuts)"; exit 1 ;;
esac

# The user's settings and a voice of the user's (a configuration of its own) survive an
# installation over this one.
bounded 30 wine reg add 'HKCU\Software\Narrix' /v VoiceTip /t REG_DWORD /d 1 /f >/dev/null
voice=$unix_folder/models/en_US-hfc_male-medium.onnx
printf ' ' >>"$voice.json"
touch -d '2024-05-01 12:00' "$voice" "$voice.json"
cp "$voice.json" "$SCENE_DIR/user-voice.json"
wine_run 60 "$setup" /S
cmp "$SCENE_DIR/user-voice.json" "$voice.json" || { log "the user's voice was replaced"; exit 1; }
[ "$(reg_value 'HKCU\Software\Narrix' VoiceTip)" = 0x1 ] || { log "the settings are gone"; exit 1; }
bounded 30 wine reg delete 'HKCU\Software\Narrix' /f >/dev/null

PROGRAM_DIR=$unix_folder
text="The installed program reads this copy aloud."
copy_in_notepad installed "$text"
wait "$expected"
expect_stream 1 "$SCENE_DIR/expected.wav"
look text-is "$title" Edit "$typed"
