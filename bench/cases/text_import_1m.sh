# Importing a CSV file of 1 million rows and six columns (header row; integers, reals, dates,
# quoted text with commas; CR LF) into a new table with the field types detected from the
# values (the file is read twice), against the sqlite3 shell's ".import --csv" into a new
# database, which takes every value as text. Both sides write with synchronous = OFF (the
# import lowers it for its transaction) and are whole processes.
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

baseline() {
    rm -f "$db_base"
    sqlite3 "$db_base" "PRAGMA synchronous = OFF" ".import --csv $text_import_csv_1m t"
}
