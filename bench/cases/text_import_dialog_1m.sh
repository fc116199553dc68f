# The text import dialog's run (its Start click) of a CSV file of 1 million rows and six
# columns into a new table with detected field types, against the import engine's own run
# with the same choices, in the same kind of process: the dialog must add no cost per row.
TARGET=1.1

source bench/cases/text_import.inc
db_ours="$BENCH_DATA/text_import_dialog_ours.db"
db_base="$BENCH_DATA/text_import_dialog_base.db"

setup() {
    make_text_import_csv "$text_import_csv_1m" 1000000
    cat "$text_import_csv_1m" >/dev/null
}

ours() {
    QT_QPA_PLATFORM=offscreen "$BENCH_BIN/text_import_dialog/bench_text_import_dialog" \
        dialog "$text_import_csv_1m" "$db_ours"
}

baseline() {
    QT_QPA_PLATFORM=offscreen "$BENCH_BIN/text_import_dialog/bench_text_import_dialog" \
        engine "$text_import_csv_1m" "$db_base"
}

finish() {
    rm -f "$db_ours" "$db_base"
}
