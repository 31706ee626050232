#!/usr/bin/env bash
# Ctrl+C in notepad with nothing selected: notepad copies nothing and is not busy, so Narrix.exe
# takes the window's information at once, not a second later. The best of three tries shows the
# tip within 0.3 s of the key (a loaded machine may slow one try, not all three).
# shellcheck source=../scene-lib.sh
. "$(dirname "$0")/../scene-lib.sh"

title="window-info.txt - Notepad"
tip="Window information captured  |  Shift+F1 Help"
: >"$WINEPREFIX/drive_c/window-info.txt"
start_narrix
start_program 'C:\windows\system32\notepad.exe' 'C:\window-info.txt'
look wait 20 has-class Notepad
focus "$title"
narrix_ready
tip_visible() { bounded 10 xdotool search --onlyvisible --name "^$(printf '%s' "$tip" | sed 's/[|+]/\\&/g')\$" >/dev/null; }
best=
for try in 1 2 3; do
    bounded 10 xdotool mousemove 300 $((300 + 40 * try))
    wait_for 10 "the tip hidden" eval '! tip_visible'
    started=$(now)
    bounded 10 xdotool key ctrl+c
    # Looked for as often as xdotool can, so that the time is the tip's, not the polling's.
    until tip_visible; do
        awk -v a="$started" -v b="$(now)" 'BEGIN { exit !(b - a < 10) }' || {
            log "no tip of try $try within 10 s"
            exit 1
        }
    done
    took=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
    log "try $try: the tip after $took s"
    best=$(awk -v a="${best:-99}" -v b="$took" 'BEGIN { print (b < a ? b : a) }')
done
expected=$(text_file expected.txt "WINDOW: $title"$'\r\n'"PROGRAM: C:\\windows\\system32\\notepad.exe"$'\r\n')
look clipboard-is "$expected"
awk -v b="$best" 'BEGIN { exit !(b < 0.3) }' || { log "the best try took $best s, not under 0.3 s"; exit 1; }
