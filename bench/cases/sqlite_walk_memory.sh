# Walking forward through all 10 million rows of a table window by window; the benchmark
# fails when peak memory grows by more than 64 MB after the first window (it prints both
# figures). The time is put beside the sqlite3 shell printing the same SELECT.
db="$BENCH_DATA/sqlite_rows_10m.db"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000000)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'row ' || i FROM n;"
    fi
    cat "$db" >/dev/null
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" walk "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
