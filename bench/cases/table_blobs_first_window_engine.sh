# What the engine alone pays for the rows of table_blobs_first_window: a C loop reading
# the id and name of the first 512 rows (no blob bytes, not even their sizes) of the table of
# 600 one-megabyte blobs, against the same loop over the table with its blobs NULL. The rows
# of the first table lie on many more pages (each large record keeps its first part on a leaf
# page), which the engine reads one by one whoever asks; the NULL table holds them on a few.
source bench/cases/table_blobs_first_window.sh
TARGET=""
sql="select id, name from t limit 512"
ours() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$blobs" "$sql"; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$nulls" "$sql"; }
