# Ten PageDown keys in the data grid, each painted, at the last rows of the 10-million-row
# table, against the same at its first rows.
TARGET=1.5
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" pagedown "$rows6_big" last; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" pagedown "$rows6_big" first; }
