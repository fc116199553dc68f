# 1,000,000 random rows into a table of a row-id alias and six columns (integer, currency,
# VARCHAR(20), DATE, BOOLEAN, TEXT) through the generator the dialog runs, against the sqlite3
# shell inserting rows of the same shapes from a recursive CTE. Both sides start from a copy of
# the same empty file and are whole processes.
TARGET=1.5

template="$BENCH_DATA/random_data_template.db"
ours_db="$BENCH_DATA/random_data_ours.db"
base_db="$BENCH_DATA/random_data_base.db"

setup() {
    rm -f "$template"
    sqlite3 "$template" "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, price CURRENCY,
        name VARCHAR(20), day DATE, flag BOOLEAN, note TEXT);"
}

ours() {
    cp "$template" "$ours_db"
    "$BENCH_BIN/schema_tools/bench_schema_tools" random "$ours_db" t 1000000
}

baseline() {
    cp "$template" "$base_db"
    sqlite3 "$base_db" "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM k
            WHERE i < 1000000)
        INSERT INTO t(n, price, name, day, flag, note)
        SELECT abs(random() % 1000000), abs(random() % 1000000) / 100.0,
            lower(hex(randomblob(10))), date('now', '-' || abs(random() % 30000) || ' days'),
            abs(random() % 2), lower(hex(randomblob(25))) FROM k;"
}

finish() {
    sqlite3 "$ours_db" "SELECT count(*), max(length(name)), max(length(note)) FROM t" >&2
    sqlite3 "$base_db" "SELECT count(*), max(length(name)), max(length(note)) FROM t" >&2
}
