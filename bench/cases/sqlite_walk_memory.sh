# Walking forward through all 10 million rows of a table window by window; the benchmark
# fails when peak memory grows by more than 64 MB after the first window (it prints both
# figures). The time is put beside the engine reading every value of the same rows in a C
# loop. Both sides are whole processes; neither makes text of the values.
db="$BENCH_DATA/sqlite_rows_10m.db"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b REAL, c TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10000000)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'row ' || i FROM n;"
    fi
    cat "$db" >/dev/null
}

ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" walk "$db"; }

# No figure handed to bench/run.sh: the whole process counts, as for ours.
baseline() { BENCH_ELAPSED_FILE= "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$db"; }
