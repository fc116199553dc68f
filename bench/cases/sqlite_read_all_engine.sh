# Reading every row of a 1-million-row, 6-column table through a dataset, against the engine's
# limit: a C loop of sqlite3_step and the sqlite3_column_* read of every value, no output.
# Each side times its own work, from opening the file to closing it, so the start of a
# process that loads Qt is not counted against the dataset.
TARGET=1.3
source bench/cases/sqlite_read_1m.inc
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" readtimed "$db"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$db"; }
