# The same move to the last row of a 10-million-row join as query_last_keyless, against the
# same work done the engine's fastest way in C: the rows counted, then the statement started
# past all but the last 512 rows with OFFSET, those rows' values read. (Counting alone, the
# other case's baseline, does not find the last rows.) Both sides time their own work.
TARGET=1.2
source bench/cases/sqlite_rows6.inc
query="select t.id, t.a, t.c, u.name from t join u on u.id = t.id % 100"
setup() { setup_rows6; }
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" last "$rows6_big" "$query"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$rows6_big" "$query" 512; }
