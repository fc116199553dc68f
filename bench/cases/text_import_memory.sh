# Peak memory of the text import does not grow with the file: the program imports the
# 1-million-row CSV file and then the 10-million-row one (both with field detection) and fails
# when peak memory after the second exceeds the peak after the first by more than 16 MB (it
# prints both figures). The time of the 10-million-row import (opening the new database to
# closing it, inside the process) is put beside the sqlite3 shell's ".import --csv" of the same
# file as a whole process; both write with synchronous = OFF.
source bench/cases/text_import.inc
db_base="$BENCH_DATA/text_import_memory_base.db"

setup() {
    make_text_import_csv "$text_import_csv_1m" 1000000
    make_text_import_csv "$text_import_csv_10m" 10000000
    cat "$text_import_csv_10m" >/dev/null
}

ours() {
    "$BENCH_BIN/text_import/bench_text_import" memory "$text_import_csv_1m" \
        "$text_import_csv_10m" "$BENCH_DATA"
}

baseline() {
    rm -f "$db_base"
    sqlite3 "$db_base" "PRAGMA synchronous = OFF" ".import --csv $text_import_csv_10m t"
    rm -f "$db_base"
}
