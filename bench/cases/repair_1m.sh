# Repairing a healthy 1-million-row, 6-column table with an index into a new file, as the repair
# dialog runs it, against the sqlite3 shell copying the same table and index into a new file
# with both files attached.
TARGET=4

source bench/cases/sqlite_read_1m.inc
db_repair="$BENCH_DATA/repair_1m.db"
db_ours="$BENCH_DATA/repair_ours.db"
db_base="$BENCH_DATA/repair_base.db"

# The shared table's setup, then the index on a copy of it.
eval "$(declare -f setup | sed '1s/^setup/setup_rows_1m/')"
setup() {
    setup_rows_1m
    if [ ! -s "$db_repair" ]; then
        rm -f "$db_repair"
        cp "$db" "$db_repair"
        sqlite3 "$db_repair" "CREATE INDEX t_a ON t(a);"
    fi
    cat "$db_repair" >/dev/null
}

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/repair/bench_repair" "$db_repair" "$db_ours"
}

baseline() {
    rm -f "$db_base"
    sqlite3 :memory: "ATTACH '$db_repair' AS a; ATTACH '$db_base' AS b;
        CREATE TABLE b.t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d BLOB, e TEXT);
        BEGIN; INSERT INTO b.t SELECT * FROM a.t; CREATE INDEX b.t_a ON t(a); COMMIT;"
}
