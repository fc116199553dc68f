# Two databases of 5,000 tables each (about 45,000 DDL lines, every 20th table changed) compared
# and shown by the compare window, against the sqlite3 shell's .schema of both plus diff.
# Both sides are whole processes.
TARGET=10

left="$BENCH_DATA/schema_compare_left.db"
right="$BENCH_DATA/schema_compare_right.db"

make_schema() { # the script of 5,000 tables; $1: 1 changes every 20th table
    awk -v change="$1" 'BEGIN {
        print "BEGIN;"
        for (i = 1; i <= 5000; i++) {
            e = (change && i % 20 == 0) ? "e_changed" : "e"
            printf "CREATE TABLE t%d(\n  id INTEGER PRIMARY KEY,\n  a TEXT,\n  b INTEGER,\n", i
            printf "  c REAL,\n  d BLOB,\n  %s TEXT\n);\n", e
        }
        print "COMMIT;"
    }'
}

setup() {
    if [ ! -s "$left" ] || [ ! -s "$right" ]; then
        rm -f "$left" "$right"
        make_schema 0 | sqlite3 "$left"
        make_schema 1 | sqlite3 "$right"
    fi
    cat "$left" "$right" >/dev/null
}

ours() {
    "$BENCH_BIN/schema_tools/bench_schema_tools" compare "$left" "$right"
}

baseline() {
    diff <(sqlite3 "$left" .schema) <(sqlite3 "$right" .schema) >/dev/null || true
}
