# A Lua script reads every field of every row of a 1-million-row, 6-column table through the
# script host (q:next(), q:getfield(i):value()), against the sqlite3 shell printing the same
# SELECT.

db="$BENCH_DATA/sqlite_read_1m.db"
TARGET=4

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

ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/luascript/bench_luascript" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
