# Rebuilding a 1-million-row, 10-column table with 3 indexes and 2 triggers under a design with
# one more column: RecreateTable with its checks (in process: the rebuild), against the sqlite3
# shell's create-copy-drop-rename with the same indexes and triggers on another copy of the
# same file (timed around the shell alone).
TARGET=1.5

db="$BENCH_DATA/table_rebuild_1m.db"
db_ours="$BENCH_DATA/table_rebuild_ours.db"
db_base="$BENCH_DATA/table_rebuild_base.db"

setup() {
    if [ ! -s "$db" ]; then
        rm -f "$db"
        sqlite3 "$db" "CREATE TABLE t(id INTEGER PRIMARY KEY, c1 INTEGER, c2 REAL, c3 TEXT,
                c4 TEXT, c5 INTEGER, c6 TEXT, c7 REAL, c8 BLOB, c9 TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000)
            INSERT INTO t SELECT i, i * 7, i / 3.0, 'text value ' || i, hex(randomblob(6)),
                i % 1000, 'name ' || (i % 5000), i * 1.5, randomblob(8), 'x' FROM n;
            CREATE INDEX t_c1 ON t(c1);
            CREATE INDEX t_c4 ON t(c4);
            CREATE INDEX t_c5_c6 ON t(c5, c6);
            CREATE TABLE log(v);
            CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN INSERT INTO log VALUES(new.id); END;
            CREATE TRIGGER t_del AFTER DELETE ON t BEGIN INSERT INTO log VALUES(old.id); END;"
    fi
    cat "$db" >/dev/null
}

ours() {
    cp "$db" "$db_ours"
    "$BENCH_BIN/table_rebuild/bench_table_rebuild" "$db_ours"
}

baseline() {
    cp "$db" "$db_base"
    local start end
    start=${EPOCHREALTIME/[.,]/}
    sqlite3 "$db_base" "BEGIN;
        CREATE TABLE t_new(id INTEGER PRIMARY KEY, c1 INTEGER, c2 REAL, c3 TEXT, c4 TEXT,
            c5 INTEGER, c6 TEXT, c7 REAL, c8 BLOB, c9 TEXT, n TEXT);
        INSERT INTO t_new(id, c1, c2, c3, c4, c5, c6, c7, c8, c9)
            SELECT id, c1, c2, c3, c4, c5, c6, c7, c8, c9 FROM t;
        DROP TABLE t;
        ALTER TABLE t_new RENAME TO t;
        CREATE INDEX t_c1 ON t(c1);
        CREATE INDEX t_c4 ON t(c4);
        CREATE INDEX t_c5_c6 ON t(c5, c6);
        CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN INSERT INTO log VALUES(new.id); END;
        CREATE TRIGGER t_del AFTER DELETE ON t BEGIN INSERT INTO log VALUES(old.id); END;
        COMMIT;"
    end=${EPOCHREALTIME/[.,]/}
    echo $(((10#$end - 10#$start) * 1000)) >"$BENCH_ELAPSED_FILE"
}
