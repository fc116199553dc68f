# Writing a 1-million-row, 5-column table as CSV through the table dataset the Data page
# opens, against the sqlite3 shell's CSV output of the same rows.
TARGET=1.5

db="$BENCH_DATA/csv_export_1m.db"
csv_ours="$BENCH_DATA/csv_export_ours.csv"
csv_base="$BENCH_DATA/csv_export_base.csv"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT, d TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'text value ' || i, hex(randomblob(8))
                FROM n;"
    fi
    cat "$db" >/dev/null
}

ours() {
    "$BENCH_BIN/csv_export/bench_csv_export" csv "$db" t "$csv_ours"
}

baseline() {
    sqlite3 -csv -header "$db" "select * from t" >"$csv_base"
}
