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
        for i in $(seq 0 99999); do
            echo "insert into t$((i % 5000))(name, value) values ('row $i; text', $i);"
        done | head -c 5242880 >"$script"
        echo ";" >>"$script"
    fi
}

ours() { "$BENCH_BIN/completion/bench_completion" on "$db" "$script"; }

baseline() { "$BENCH_BIN/completion/bench_completion" off "$db" "$script"; }
