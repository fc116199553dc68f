# Reading every row of a 1-million-row, 6-column table (integers, reals, text, small blobs)
# through a dataset, window by window, against the sqlite3 shell printing the same SELECT.
TARGET=1.5

source bench/cases/sqlite_read_1m.inc

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" read "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
