# Splitting a 50 MB generated script into statements as a batch run does (ranges of its UTF-8
# bytes) and analysing each statement, against the engine preparing the same statements one
# after another.
# `$BENCH_BIN/sql_analyser/bench_sql_analyser report FILE` prints tokens per second.

script="$BENCH_DATA/sql_analyser_50mb.sql"

setup() {
    [ -s "$script" ] || "$BENCH_BIN/sql_analyser/bench_sql_analyser" generate "$script" 50
}

ours() {
    "$BENCH_BIN/sql_analyser/bench_sql_analyser" ours "$script"
}

baseline() {
    "$BENCH_BIN/sql_analyser/bench_sql_analyser" baseline "$script"
}
