# The 10 MB script of batch_script run as one batch the way F5 runs an SQL tab, with the SQL
# log fed by the connection's hooks (logging switched on) against the same batch with the log
# off; each side starts from a fresh copy of one empty database. The log side's figure
# includes moving the entries into the log's table once the batch has ended.
TARGET=1.5

script="$BENCH_DATA/batch_script.sql"
empty="$BENCH_DATA/batch_script_empty.db"
db_on="$BENCH_DATA/batch_script_log_on.db"
db_off="$BENCH_DATA/batch_script_log_off.db"

setup() {
    # The same script and empty database as batch_script.
    (
        source bench/cases/batch_script.sh
        setup
    )
}

ours() {
    cp "$empty" "$db_on"
    "$BENCH_BIN/batch_script/bench_batch_script" run "$script" "$db_on" log
}

baseline() {
    cp "$empty" "$db_off"
    "$BENCH_BIN/batch_script/bench_batch_script" run "$script" "$db_off"
}
