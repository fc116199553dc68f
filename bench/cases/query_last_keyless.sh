# Opening a 10-million-row join (a result without a key) and moving to its last row, against
# the same work done the engine's fastest way in a C loop: the rows counted, then the statement
# started past all but the last 512 rows with OFFSET, those rows' values read. Both sides time
# their own work, from opening the file to closing it.
TARGET=1.2
source bench/cases/sqlite_rows6.inc
query="select t.id, t.a, t.c, u.name from t join u on u.id = t.id % 100"
setup() { setup_rows6; }
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" last "$rows6_big" "$query"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$rows6_big" "$query" 512; }
