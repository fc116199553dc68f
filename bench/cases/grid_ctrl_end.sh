# Ctrl+End on the 10-million-row table, its rows not counted: the last rows read from the end
# of the key and painted, against binding the grid and painting the first page. The rows are
# counted in the background; the longest stretch of the window's thread without an event, from
# the key until the count has arrived, must stay under 100 ms (fails otherwise).
TARGET=2
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" ctrlend "$rows6_big"; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" bind "$rows6_big" nocount; }
