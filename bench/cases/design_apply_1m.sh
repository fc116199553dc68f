# Applying the design of table_rebuild's 1-million-row table (one more column) through the main
# window's Apply command: the rebuild with the command's checks, savepoint, row counts,
# foreign-key switch and the refresh afterwards (in process: the command), against RecreateTable
# alone on another copy of the same file (in process: the rebuild). The window stays painted:
# the longest stretch without a repaint during the command must stay within 100 ms.
source "$(dirname "${BASH_SOURCE[0]}")/table_rebuild.sh"
TARGET=1.1

db_apply="$BENCH_DATA/design_apply_ours.db"
gaps="$BENCH_DATA/design_apply_gaps.txt"
rm -f "$gaps"

ours() {
    cp "$db" "$db_apply"
    "$BENCH_BIN/design_apply/bench_design_apply" "$db_apply" "$gaps"
}

baseline() {
    cp "$db" "$db_base"
    "$BENCH_BIN/table_rebuild/bench_table_rebuild" "$db_base"
}

finish() {
    local longest
    longest=$(sort -n "$gaps" | tail -1)
    echo "longest stretch without a repaint: ${longest} ms (runs: $(wc -l <"$gaps"))"
    ((longest <= 100))
}
