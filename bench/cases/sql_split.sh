# Splitting a 100 MB generated script (comments, quoted semicolons, triggers with CASE) with
# ParseSQLRanges over its UTF-8 bytes, as F5 splits a script, against a splitter built on
# sqlite3_complete as the sqlite3 shell cuts its input; both keep each statement as its range
# of the file. `$BENCH_BIN/sql_split/bench_sql_split check FILE` compares the statements found.

script="$BENCH_DATA/sql_split_100mb.sql"
TARGET=1.5

setup() {
    [ -s "$script" ] || "$BENCH_BIN/sql_split/bench_sql_split" generate "$script" 100
}

ours() {
    "$BENCH_BIN/sql_split/bench_sql_split" ours "$script"
}

baseline() {
    "$BENCH_BIN/sql_split/bench_sql_split" baseline "$script"
}
