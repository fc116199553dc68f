# Editing 10,000 rows of an editable result in one transaction (each row written back by its
# key), against the sqlite3 shell running the same UPDATE statements in one transaction.
TARGET=2

db_ours="$BENCH_DATA/sqlite_edit_ours.db"
db_base="$BENCH_DATA/sqlite_edit_base.db"
script="$BENCH_DATA/sqlite_edit_updates.sql"

setup() {
    for f in "$db_ours" "$db_base"; do
        rm -f "$f"
        sqlite3 "$f" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000)
            INSERT INTO t SELECT i, i, 'row ' || i FROM n;"
    done
    if [ ! -s "$script" ]; then
        {
            echo "BEGIN;"
            for i in $(seq 1 10000); do echo "UPDATE t SET a = a + 1 WHERE id = $i;"; done
            echo "COMMIT;"
        } >"$script"
    fi
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" edit "$db_ours" 10000; }

baseline() { sqlite3 "$db_base" <"$script"; }
