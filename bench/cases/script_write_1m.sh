# Writing a 1-million-row, 6-column table as an SQL script (structure and one INSERT per
# row, UTF-8), against the sqlite3 shell's ".dump" of the same database.
TARGET=1.5

source bench/cases/sqlite_read_1m.inc
script_ours="$BENCH_DATA/script_write_ours.sql"
script_base="$BENCH_DATA/script_write_base.sql"

ours() {
    "$BENCH_BIN/script_transfer/bench_script_transfer" script "$db" "$script_ours"
}

baseline() {
    sqlite3 "$db" .dump >"$script_base"
}
