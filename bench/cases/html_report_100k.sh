# The HTML report of a 100,000-row, 10-column table (integers, reals, dates and texts, some
# with characters the markup must escape) through the table dataset the Data page opens,
# against the sqlite3 shell's HTML output of the same rows. Both sides are whole processes.
TARGET=2.0

db="$BENCH_DATA/html_report_100k.db"
html_ours="$BENCH_DATA/html_report_ours.html"
html_base="$BENCH_DATA/html_report_base.html"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, qty INTEGER, price REAL,
                score REAL, day TEXT, name TEXT, note TEXT, code TEXT, flag INTEGER, tag TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100000)
            INSERT INTO t SELECT i, (i * 7) % 100003, round(i / 3.0, 4), (i % 1000) * 0.25,
                date('2000-01-01', '+' || (i % 9000) || ' days'), 'item ' || i,
                CASE WHEN i % 10 = 0 THEN 'a < b & c > d' ELSE 'plain note ' || i END,
                hex(randomblob(6)), i % 2, 'tag' || (i % 97)
            FROM n;"
    fi
    cat "$db" >/dev/null
}

ours() {
    "$BENCH_BIN/html_report/bench_html_report" report "$db" t "$html_ours"
}

baseline() {
    sqlite3 -html "$db" "select * from t" >"$html_base"
}
