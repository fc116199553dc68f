# Binding the data grid to a 10-million-row table (rows not counted) and painting its first
# page, against the same for the 10-thousand-row table: only the rows shown are read, so the
# size of the table does not show.
TARGET=1.5
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" bind "$rows6_big" nocount; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" bind "$rows6_small" nocount; }
