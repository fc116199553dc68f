# Copying a 1-million-row, 6-column table (structure and rows) from one database file into a
# new one with the transfer engine, against the sqlite3 shell's INSERT INTO b.t SELECT * FROM
# a.t with both files attached.
TARGET=1.5

source bench/cases/sqlite_read_1m.inc
db_ours="$BENCH_DATA/transfer_ours.db"
db_base="$BENCH_DATA/transfer_base.db"

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/script_transfer/bench_script_transfer" transfer "$db" "$db_ours"
}

baseline() {
    rm -f "$db_base"
    sqlite3 :memory: "ATTACH '$db' AS a; ATTACH '$db_base' AS b;
        CREATE TABLE b.t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d BLOB, e TEXT);
        INSERT INTO b.t SELECT * FROM a.t;"
}
