# Renaming a column of table_rebuild's 1-million-row table through the main window's Apply
# command: the command's checks, savepoint, foreign-key switch, the engine's column rename and
# the refresh afterwards (in process: the command), against the sqlite3 shell's ALTER TABLE ...
# RENAME COLUMN on another copy of the same file (timed around the shell alone). The window stays
# painted: the longest stretch without a repaint during the command must stay within 100 ms.
# Each copy is on disk before its side starts: the rename writes a few pages, and the commit's
# sync would otherwise write the whole fresh copy within the span.
source "$(dirname "${BASH_SOURCE[0]}")/table_rebuild.sh"
TARGET=1.2

db_apply="$BENCH_DATA/design_rename_ours.db"
db_rename="$BENCH_DATA/design_rename_base.db"
gaps="$BENCH_DATA/design_rename_gaps.txt"
rm -f "$gaps"

ours() {
    cp "$db" "$db_apply"
    sync "$db_apply"
    "$BENCH_BIN/design_apply/bench_design_apply" "$db_apply" "$gaps" rename
}

baseline() {
    cp "$db" "$db_rename"
    sync "$db_rename"
    local start end
    start=${EPOCHREALTIME/[.,]/}
    sqlite3 "$db_rename" "ALTER TABLE t RENAME COLUMN c3 TO c3_renamed"
    end=${EPOCHREALTIME/[.,]/}
    echo $(((10#$end - 10#$start) * 1000)) >"$BENCH_ELAPSED_FILE"
}

finish() {
    local longest
    longest=$(sort -n "$gaps" | tail -1)
    echo "longest stretch without a repaint: ${longest} ms (runs: $(wc -l <"$gaps"))"
    ((longest <= 100))
}
