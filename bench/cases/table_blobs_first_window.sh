# The first window of a table of 600 one-megabyte blobs, blobs left out of the rows (size and
# first bytes read for the cells), against the engine doing the same reads through its C
# interface alone: the window's row ids, ids and names, then each row's blob size and first 128
# bytes through a blob handle moved from row to row. Both sides time the work with the file open
# and its schema read (opening it, reading the schema and closing it left out: in the program the
# tree has read it before a table is opened), inside the process. Most of the cost is the engine's on
# both sides: each row of this table keeps the start of its blob on a page of its own
# (table_blobs_first_window_engine shows what that costs against the same table with its blobs
# NULL). The "ours" side also opens the NULL table first and fails when peak memory then grows
# by more than 16 MB.
TARGET=1.5

blobs="$BENCH_DATA/sqlite_blobs_600.db"
nulls="$BENCH_DATA/sqlite_blobs_600_null.db"

make_blobs() { # file value
    if [ ! -s "$1" ]; then
        rm -f "$1"
        sqlite3 "$1" "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, b BLOB);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600)
            INSERT INTO t SELECT i, 'picture ' || i, $2 FROM n;"
    fi
}

setup() {
    make_blobs "$blobs" "x'89504e470d0a1a0a' || randomblob(1048568)"
    make_blobs "$nulls" "NULL"
    cat "$blobs" "$nulls" >/dev/null
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" blobs "$blobs" "$nulls"; }

baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_blobs" "$blobs" t b "id, name"; }
