# Ten PageUp keys from the end of the counted 10-million-row table, each painted (the row
# windows are read by key), against the same ten PageDown keys at its first rows.
TARGET=2
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" pageup "$rows6_big"; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" pagedown "$rows6_big" first; }
