# Backing up a 200 MB database through the backup dialog (progress bar, label and pump, paced
# as a user sees them), against the sqlite3 shell's ".backup" of the same file: the dialog may
# cost at most twice the shell.
TARGET=2

src="$BENCH_DATA/backup_200mb.db"
dst_ours="$BENCH_DATA/backup_200mb_ours.db"
dst_base="$BENCH_DATA/backup_200mb_base.db"

setup() {
    if [ ! -s "$src" ]; then
        rm -f "$src"
        sqlite3 "$src" "CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000)
            INSERT INTO t SELECT i, randomblob(1000) FROM n;"
    fi
    cat "$src" >/dev/null
}

ours() {
    QT_QPA_PLATFORM=offscreen "$BENCH_BIN/backup_dialog/bench_backup_dialog" "$src" "$dst_ours"
}

baseline() {
    rm -f "$dst_base"
    sqlite3 "$src" ".backup '$dst_base'"
}

finish() {
    rm -f "$dst_ours" "$dst_base"
}
