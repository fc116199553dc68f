# grid_ctrl_end on a table of 100 million rows (about 5 GB; made once, which takes minutes).
TARGET=2
source bench/cases/sqlite_rows6.inc
rows6_huge="$BENCH_DATA/sqlite_rows6_100m.db"
setup() { make_rows6 "$rows6_huge" 100000000; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" ctrlend "$rows6_huge"; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" bind "$rows6_huge" nocount; }
