# Importing a 1-million-row, 6-column table through the SQLite ODBC driver into a new database
# file with the transfer engine, against a C loop that fetches the same rows through the same
# driver and reads every value with SQLGetData.
TARGET=2

source bench/cases/sqlite_read_1m.inc
db_ours="$BENCH_DATA/odbc_import_ours.db"
driver=""
for f in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
    if [ -z "$driver" ] && [ -e "$f" ]; then driver="$f"; fi
done

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/odbc_import/bench_odbc_import" import "$driver" "$db" "$db_ours"
}

baseline() {
    "$BENCH_BIN/odbc_import/bench_odbc_import" cloop "$driver" "$db"
}
