# The 10 MB script of batch_script run as one batch the way F5 runs an SQL tab (progress
# handler, pump and hooks on; the text in the editor already, the database open) against the
# engine alone running the same statements in a C loop: each compiled through
# sqlite3_prepare_v2's tail and stepped. Both sides time the statements alone (the text read
# and the database open before the clock, closed after) and start from a fresh copy of one
# empty database. What F5's batch adds to the engine's own work.

script="$BENCH_DATA/batch_script.sql"
empty="$BENCH_DATA/batch_script_empty.db"
db_ours="$BENCH_DATA/batch_script_ours.db"
db_base="$BENCH_DATA/batch_script_base.db"

setup() {
    # The same script and empty database as batch_script.
    (
        source bench/cases/batch_script.sh
        setup
    )
}

ours() {
    cp "$empty" "$db_ours"
    "$BENCH_BIN/batch_script/bench_batch_script" run "$script" "$db_ours"
}

baseline() {
    cp "$empty" "$db_base"
    "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_script" "$db_base" "$script"
}
