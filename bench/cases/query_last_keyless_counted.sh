# Moving to the last row of a 10-million-row join (a result without a key) whose rows were
# counted as it opened (record counting on: on a worker connection, the count awaited before
# the clock starts), against the engine's one pass for it in a C loop:
# the rows counted before the clock starts, then the statement started past all but the last
# 512 rows with OFFSET (no skipped row's columns computed) and those rows' values read. Both
# sides time the move alone.
source bench/cases/query_last_keyless.sh
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" lastcounted "$rows6_big" "$query"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$rows6_big" "$query" tail 512; }
