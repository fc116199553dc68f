# As sqlite_read_all, and every value is also taken as text through its field (what a grid
# shows for the rows it paints), against the sqlite3 shell printing the same SELECT. For
# reference: the target for reading every row is sqlite_read_all's.

source bench/cases/sqlite_read_1m.inc

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
