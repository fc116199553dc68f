# The schema report of a database of 5,000 tables, the model already loaded (the report alone
# is timed), against the sqlite3 shell's .schema of the file as a whole process.
TARGET=10

db="$BENCH_DATA/schema_compare_left.db"

setup() {
    if [ ! -s "$db" ]; then
        awk 'BEGIN { print "BEGIN;"; for (i = 1; i <= 5000; i++)
            printf "CREATE TABLE t%d(\n  id INTEGER PRIMARY KEY,\n  a TEXT,\n  b INTEGER,\n  c REAL,\n  d BLOB,\n  e TEXT\n);\n", i
            print "COMMIT;" }' |
            sqlite3 "$db"
    fi
    cat "$db" >/dev/null
}

ours() {
    "$BENCH_BIN/schema_tools/bench_schema_tools" report "$db"
}

baseline() {
    sqlite3 "$db" .schema
}
