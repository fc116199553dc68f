# Scrolling back 5,000 rows from the end of a 10-million-row table, window by window, against
# scrolling forward 5,000 rows from its start. Both sides time the moves inside the process.
TARGET=2
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" scroll "$rows6_big" back 5000; }
baseline() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" scroll "$rows6_big" forward 5000; }
