# Importing a CSV file of 1 million rows and six columns (header row; integers, reals, dates,
# quoted text with commas; CR LF) into a new table with the field types detected from the
# values, against the sqlite3 shell's ".import --csv --skip 1" into a new database's table
# created with the same declared types, so that both sides store the same typed values (the
# engine converting the numbers). The shell is given the types and reads the file once; ours
# finds them in a first read of the file (the longest text of a column sizes its type, which no
# sample can tell) and imports in a second. Both sides write with synchronous = OFF (the import
# lowers it for its transaction) and are whole processes.
TARGET=1.0

source bench/cases/text_import.inc
db_ours="$BENCH_DATA/text_import_ours.db"
db_base="$BENCH_DATA/text_import_base.db"

setup() {
    make_text_import_csv "$text_import_csv_1m" 1000000
    cat "$text_import_csv_1m" >/dev/null
}

ours() {
    rm -f "$db_ours"
    "$BENCH_BIN/text_import/bench_text_import" import "$text_import_csv_1m" "$db_ours"
}

# The table ours creates from the file.
typed_table="CREATE TABLE t(id INTEGER, qty INTEGER, price FLOAT, day CHAR(10), note CHAR(22),
    score FLOAT)"

baseline() {
    rm -f "$db_base"
    sqlite3 "$db_base" "PRAGMA synchronous = OFF" "$typed_table" \
        ".import --csv --skip 1 $text_import_csv_1m t"
}

finish() { # both sides stored the same values, of the same types
    local query="SELECT typeof(id), typeof(qty), typeof(price), typeof(day), typeof(note),
        typeof(score), count(*), total(price), total(score) FROM t GROUP BY 1, 2, 3, 4, 5, 6"
    local types="SELECT group_concat(type) FROM pragma_table_info('t')"
    [ "$(sqlite3 "$db_ours" "$query" "$types")" = "$(sqlite3 "$db_base" "$query" "$types")" ]
    rm -f "$db_ours" "$db_base"
}
