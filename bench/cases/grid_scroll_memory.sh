# 1,000 scroll-bar steps from the top to the bottom of the counted 10-million-row table, each
# applied and painted; fails when peak memory grows by more than 64 MB after the first paint.
# The time is put beside the same 1,000 paints of the first rows without a move, so the ratio
# is what the moves and their windows add to the painting. Both sides time the 1,000 steps
# inside the process.
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" memory "$rows6_big"; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" memory "$rows6_big" still; }
