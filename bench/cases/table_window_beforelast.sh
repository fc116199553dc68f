# Moving to the beforelast window of a 10-million-row table dataset whose rows are counted, against
# reading the first window of the 10-thousand-row table: windows are read by key, so the cost
# does not grow with the table. Both sides time the move inside the process.
TARGET=2
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" window "$rows6_big" beforelast; }
baseline() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" window "$rows6_small" first; }
