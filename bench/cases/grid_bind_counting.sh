# What counting the rows adds to binding the data grid to the 10-million-row table (bind with
# counting less bind without, in one process), against the sqlite3 shell counting them.
TARGET=1.5
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" countextra "$rows6_big"; }
baseline() { sqlite3 "$rows6_big" "select count(*) from t"; }
