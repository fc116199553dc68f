# Reading every row of a 1-million-row, 6-column table (integers, reals, text, small blobs)
# through a dataset, window by window, every value taken as text through its field (what a
# grid shows for the rows it paints), against the sqlite3 shell printing the same SELECT. Both
# sides are whole processes and make text of every value. For reference (no target): the
# target for reading the rows is sqlite_read_all_engine's.

source bench/cases/sqlite_read_1m.inc

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
