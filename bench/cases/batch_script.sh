# A 10 MB SQL script (a table, then 100,000 INSERTs of numbers, quoted texts with semicolons
# and blobs in one transaction) run as one batch the way F5 runs an SQL tab (progress handler,
# pump and hooks on), against the sqlite3 shell's ".read" of the same file. Both sides are
# whole processes over the same span: from the file to the closed database (reading the
# file as the SQL page loads it, opening the database, the batch, closing it); each starts
# from a fresh copy of one empty database. Ours prints the batch's own time as F5 takes it (the text is in
# the editor already) and the longest stretch without a pump. Ours ends its process once the
# database is closed (Qt's teardown would load the font configuration only to free it).
TARGET=1.2

script="$BENCH_DATA/batch_script.sql"
empty="$BENCH_DATA/batch_script_empty.db"
db_ours="$BENCH_DATA/batch_script_ours.db"
db_base="$BENCH_DATA/batch_script_base.db"

setup() {
    if [ ! -s "$script" ]; then
        "$BENCH_BIN/batch_script/bench_batch_script" generate "$script"
    fi
    if [ ! -s "$empty" ]; then
        rm -f "$empty"
        sqlite3 "$empty" "create table drop_me(a); drop table drop_me;"
    fi
    cat "$script" >/dev/null
}

ours() {
    cp "$empty" "$db_ours"
    # No figure handed to bench/run.sh: the whole process counts.
    BENCH_ELAPSED_FILE= "$BENCH_BIN/batch_script/bench_batch_script" run "$script" "$db_ours"
}

baseline() {
    cp "$empty" "$db_base"
    sqlite3 "$db_base" ".read $script"
}
