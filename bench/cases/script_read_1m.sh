# Running our SQL script of a 1-million-row, 6-column table (one INSERT per row inside one
# transaction) into a new database, against the sqlite3 shell's ".read" of the same file.
TARGET=1.2

source bench/cases/sqlite_read_1m.inc
script="$BENCH_DATA/script_read_1m.sql"
db_ours="$BENCH_DATA/script_read_ours.db"
db_base="$BENCH_DATA/script_read_base.db"

# The input database's own setup, then our script of it, written once.
eval "setup_input() $(declare -f setup | tail -n +2)"
setup() {
    setup_input
    if [ ! -s "$script" ]; then
        "$BENCH_BIN/script_transfer/bench_script_transfer" script "$db" "$script"
    fi
    cat "$script" >/dev/null
}

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/script_transfer/bench_script_transfer" read "$script" "$db_ours"
}

baseline() {
    rm -f "$db_base"
    sqlite3 "$db_base" ".read $script"
}
