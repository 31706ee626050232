# shellcheck shell=bash
# install-lib.sh, sourced by the installer's scenes: where the installation is.

UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Narrix'
# shellcheck disable=SC2034 # the scenes read it
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# reg_value KEY NAME: the data of a registry value, as reg.exe shows it; fails when it is absent.
reg_value() {
    bounded 30 wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; found = 1 }
            END { exit !found }'
}

# installed_folder: the installation's folder (a Windows path), from its uninstall entry.
installed_folder() { reg_value "$UNINSTALL_KEY" InstallLocation; }

# shortcuts: the Start-menu shortcuts of Narrix in the prefix, one a line.
# not_there COMMAND...: COMMAND fails.
not_there() { ! "$@"; }

shortcuts() { find "$WINEPREFIX/drive_c/users" -iname 'Narrix*.lnk' 2>/dev/null; }
