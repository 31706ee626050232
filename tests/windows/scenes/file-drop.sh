#!/usr/bin/env bash
# Ctrl+C in a program that copies files (a file drop on the clipboard), then in one that cuts
# them: Narrix.exe's tip says it has their paths, and the clipboard still holds the files as the
# program placed them, the cut's "Preferred DropEffect" (move) included, so that they paste as
# files; their paths are offered as text beside them.
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

mkdir -p "$WINEPREFIX/drive_c/scene files"
: >"$WINEPREFIX/drive_c/scene files/first report.txt"
: >"$WINEPREFIX/drive_c/scene files/notes.txt"
paths=$(text_file paths.txt $'C:\\scene files\\first report.txt\r\nC:\\scene files\\notes.txt\r\n')
printf '%s\n' 'C:\scene files\first report.txt' 'C:\scene files\notes.txt' >"$SCENE_DIR/files.txt"
start_narrix
narrix_ready
y=400
for command in copies-files cuts-files; do
    title="Files of $command"
    y=$((y + 100))
    start_maker "$command" "$title" 'C:\scene files\first report.txt' 'C:\scene files\notes.txt'
    look wait 20 foreground-is "$title"
    focus "$title"
    bounded 10 xdotool mousemove 300 "$y"
    look wait 10 not text "Full file path captured  |  Shift+F1 Help"
    keys ctrl+c
    tip_shown "Full file path captured  |  Shift+F1 Help"
    look clipboard-formats >"$SCENE_DIR/formats-$command.txt"
    log "formats after the capture: $(tr '\r\n\t' '  =' <"$SCENE_DIR/formats-$command.txt")"
    look clipboard-files | tr -d '\r' >"$SCENE_DIR/files-$command.txt"
    cmp -s "$SCENE_DIR/files.txt" "$SCENE_DIR/files-$command.txt" || {
        log "the clipboard's files are not those copied: $(cat "$SCENE_DIR/files-$command.txt")"
        exit 1
    }
    look clipboard-is "$paths"
    if [ "$command" = cuts-files ]; then
        effect=$(look clipboard-bytes "Preferred DropEffect" | tr -d '\r\n')
        [ "$effect" = 02000000 ] || { log "the cut's mark is $effect, not 02000000"; exit 1; }
    fi
done
