# 100 characters typed at the end of a 5 MB script in an SQL editor on a database of 5,000
# tables, a completion request after every key (the shortest auto-invoke delay) and the wait
# for the last answer, against the same typing with completion off.
TARGET=1.5

db="$BENCH_DATA/completion_5000.db"
script="$BENCH_DATA/completion_5mb.sql"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        {
            echo "BEGIN;"
            for i in $(seq 0 4999); do
                echo "CREATE TABLE t$i(id INTEGER PRIMARY KEY, name TEXT, value REAL);"
            done
            echo "COMMIT;"
        } | sqlite3 "$db"
    fi
    if [ ! -s "$script" ]; then
        # Whole statements up to 5 MB: no pipe is cut short, and the last statement is complete.
        awk 'BEGIN { for (i = 0; n < 5242880; i++) {
            line = sprintf("insert into t%d(name, value) values (\x27row %d; text\x27, %d);", i % 5000, i, i)
            print line; n += length(line) + 1 } }' >"$script"
    fi
}

ours() { "$BENCH_BIN/completion/bench_completion" on "$db" "$script"; }

baseline() { "$BENCH_BIN/completion/bench_completion" off "$db" "$script"; }
