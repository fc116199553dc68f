# Opening a table of 10 million rows and showing its first window, against the same on a
# table of 10 thousand rows: the cost must not grow with the table.
TARGET=1.5

big="$BENCH_DATA/sqlite_rows_10m.db"
small="$BENCH_DATA/sqlite_rows_10k.db"

make_rows() { # file rows
    if [ ! -s "$1" ]; then
        rm -f "$1"
        sqlite3 "$1" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<$2)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'row ' || i FROM n;"
    fi
}

setup() {
    make_rows "$big" 10000000
    make_rows "$small" 10000
    cat "$big" "$small" >/dev/null
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" open "$big"; }

baseline() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" open "$small"; }
