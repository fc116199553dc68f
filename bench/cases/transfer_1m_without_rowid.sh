# Copying transfer_1m's table made WITHOUT ROWID (1 million rows, 6 columns, keyed by its integer
# primary key) into a new database with the transfer engine: the table goes by its stored
# CREATE text and its rows in ranges of the key. Against the sqlite3 shell's ".dump" of the
# same file read by a second shell into a new database.
TARGET=1.5

source bench/cases/sqlite_read_1m.inc
eval "setup_rows_1m() $(declare -f setup | tail -n +2)"
db_wr="$BENCH_DATA/transfer_without_rowid_1m.db"
db_ours="$BENCH_DATA/transfer_without_rowid_ours.db"
db_base="$BENCH_DATA/transfer_without_rowid_base.db"

setup() {
    setup_rows_1m
    if [ ! -s "$db_wr" ]; then
        rm -f "$db_wr"
        sqlite3 "$db_wr" "ATTACH '$db' AS a;
            CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d BLOB, e TEXT)
                WITHOUT ROWID;
            INSERT INTO t SELECT * FROM a.t;"
    fi
    cat "$db_wr" >/dev/null
}

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/script_transfer/bench_script_transfer" transfer "$db_wr" "$db_ours"
}

baseline() {
    rm -f "$db_base"
    sqlite3 "$db_wr" .dump | sqlite3 "$db_base"
}
