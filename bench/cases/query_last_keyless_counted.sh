# Moving to the last row of a 10-million-row join (a result without a key) whose rows were
# counted as it opened (record counting on), against the sqlite3 shell counting the same
# query's rows. Only the move is timed: the engine starts the statement past all but the last
# window's rows (OFFSET), so the move costs one pass that computes no skipped row's columns.
source bench/cases/query_last_keyless.sh
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" lastcounted "$rows6_big" "$query"; }
