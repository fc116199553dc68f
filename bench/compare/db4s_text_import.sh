#!/usr/bin/env bash
# The processor time DB Browser for SQLite (sqlitebrowser 3.12, Debian) takes to import a CSV
# file through its Import > Table from CSV file dialog, for setting beside our import dialog
# (bench_text_import_dialog dialog CSV DB prints "file chosen to import done", the same span).
# Not a bench/run.sh case: the program is not one of our dependencies (install it by hand:
# apt-get install sqlitebrowser). The dialog is driven with xdotool on a private Xvfb screen
# of 1600x1000 without a window manager, with a fresh settings folder each run; the clicks are
# placed for that layout.
# Measured: user + system time of the sqlitebrowser process (/proc/PID/stat) from just before
# the file name is typed into its open dialog to the end of "Write Changes": the preview, the
# type detection ("Column names in first line" checked, type detection left on), the import
# and the commit. Its start-up and shut-down are left out.
# Usage: db4s_text_import.sh CSV [RUNS]   prints one figure (ms) per run
set -euo pipefail
csv=$(realpath "$1")
runs=${2:-1}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1

for ((run = 0; run < runs; run++)); do
    rm -rf "$work/home" "$work/db4s.db"*
    mkdir -p "$work/home"
    sqlite3 "$work/db4s.db" "CREATE TABLE x(a); DROP TABLE x;"
    HOME="$work/home" QT_QPA_PLATFORMTHEME= sqlitebrowser "$work/db4s.db" >/dev/null 2>&1 &
    pid=$!
    cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    idle() { # waits until the process has used no processor time for 0.3 s
        local previous=-1 now
        while now=$(cpu) && [ "$now" != "$previous" ]; do
            previous=$now
            sleep 0.3
        done
    }
    sleep 2
    idle
    xdotool mousemove 20 10 click 1 # File
    sleep 0.5
    xdotool mousemove 55 238 click 1 # Import
    sleep 0.5
    xdotool mousemove 495 263 click 1 # Table from CSV file...
    sleep 1
    idle
    start=$(cpu)
    xdotool type --delay 5 "$csv"
    xdotool key Return
    idle
    xdotool mousemove 309 50 click 1 # Column names in first line
    idle
    xdotool mousemove 764 693 click 1 # OK
    idle
    xdotool mousemove 366 41 click 1 # Write Changes
    idle
    end=$(cpu)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rows=$(sqlite3 "$work/db4s.db" "SELECT count(*) FROM sqlite_schema WHERE type = 'table'")
    if [ "$rows" != 1 ]; then
        echo "the import did not happen (the dialog's layout may differ)" >&2
        exit 1
    fi
    echo "$(((end - start) * 1000 / $(getconf CLK_TCK)))"
done
