# The page refresh (RefreshAll) with a table selected, 200 times: in the 5,000-table database of
# dbtree_5000 against the same in a database of the first 10 of those tables. The refresh of
# one table must not grow with the size of the schema.
source "$(dirname "${BASH_SOURCE[0]}")/dbtree_5000.sh"
TARGET=2

small="$BENCH_DATA/refresh_all_10.db"
setup_5000="$(declare -f setup)"

setup() {
    eval "${setup_5000/setup/setup_large}"
    setup_large
    if [ ! -s "$small" ]; then
        rm -f "$small"
        # The first ten tables of the large database, made the same way.
        {
            echo "BEGIN;"
            echo "CREATE TABLE t0(id INTEGER PRIMARY KEY, name TEXT);"
            for i in $(seq 1 9); do
                echo "CREATE TABLE t$i(id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
                echo "  value REAL CHECK (value >= 0), ref INTEGER REFERENCES t$((i - 1))(id),"
                echo "  UNIQUE (name, ref));"
                echo "CREATE INDEX ix_t$i ON t$i(value);"
                echo "INSERT INTO t$i(name, value) VALUES ('row', $i);"
            done
            echo "COMMIT;"
        } | sqlite3 "$small"
    fi
}

ours() { "$BENCH_BIN/selection/bench_selection" refresh-all "$db" 200; }

baseline() { "$BENCH_BIN/selection/bench_selection" refresh-all "$small" 200; }
