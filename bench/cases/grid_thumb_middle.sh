# The scroll bar's thumb dragged to the middle of the counted 10-million-row table and the rows
# there painted, against binding the grid and painting the first page.
TARGET=2
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" thumbmiddle "$rows6_big"; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" bind "$rows6_big" nocount; }
