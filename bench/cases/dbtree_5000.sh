# A database with 5,000 tables (columns, an index and a foreign key each; a view for every
# tenth) opened in the schema tree: connection, SQLite schema model and tree with record counts
# requested, against the sqlite3 shell printing the schema. dbtree_5000_names runs the same
# with a model that only lists the objects.
TARGET=2

db="$BENCH_DATA/dbtree_5000.db"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        {
            echo "BEGIN;"
            echo "CREATE TABLE t0(id INTEGER PRIMARY KEY, name TEXT);"
            for i in $(seq 1 4999); do
                echo "CREATE TABLE t$i(id INTEGER PRIMARY KEY, name TEXT NOT NULL DEFAULT '',"
                echo "  value REAL CHECK (value >= 0), ref INTEGER REFERENCES t$((i - 1))(id),"
                echo "  UNIQUE (name, ref));"
                echo "CREATE INDEX ix_t$i ON t$i(value);"
                echo "INSERT INTO t$i(name, value) VALUES ('row', $i);"
                if ((i % 10 == 0)); then
                    echo "CREATE VIEW v$i AS SELECT a.id, b.name FROM t$i a JOIN t$((i - 1)) b ON a.ref = b.id;"
                fi
            done
            echo "COMMIT;"
        } | sqlite3 "$db"
    fi
    cat "$db" >/dev/null
}

ours() { "$BENCH_BIN/dbtree/bench_dbtree" "$db"; }

baseline() { sqlite3 "$db" .schema; }
