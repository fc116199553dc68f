# As sqlite_read_all, and every value is also taken as text through its field (what a grid
# shows for the rows it paints), against the sqlite3 shell printing the same SELECT. For
# reference: the target for reading every row is sqlite_read_all's.

db="$BENCH_DATA/sqlite_read_1m.db"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT,
                d BLOB, e TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'text value ' || i, randomblob(16),
                hex(randomblob(8)) FROM n;"
    fi
    cat "$db" >/dev/null
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
