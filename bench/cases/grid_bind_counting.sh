# What counting the rows adds to binding the data grid to the 10-million-row table (bind with
# counting less bind without, in one process), against the engine counting them in a C loop
# (select count(*), from opening the file to closing it). Both sides time their own work.
TARGET=1.5
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" countextra "$rows6_big"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$rows6_big" "select count(*) from t"; }
