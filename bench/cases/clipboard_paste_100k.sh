# 100,000 CSV rows (5 columns, header line) on the clipboard pasted into an empty table's grid
# with every column mapped, against the sqlite3 shell's ".import --csv" of the same text into an
# equal table. Ours times itself from opening the file to the last row committed (the clipboard
# is filled before); the shell's whole run is timed, with the copy of the empty file before it.
TARGET=5
STATISTIC=median
source "$(dirname "${BASH_SOURCE[0]}")/clipboard.inc"
paste_ours="$BENCH_DATA/clipboard_paste_ours.db"
paste_base="$BENCH_DATA/clipboard_paste_base.db"

setup() { setup_clipboard; }
ours() {
    cp "$clip_empty" "$paste_ours"
    "$BENCH_BIN/clipboard/bench_clipboard" paste "$paste_ours" t "$clip_rows"
}
baseline() {
    cp "$clip_empty" "$paste_base"
    sqlite3 "$paste_base" ".import --csv --skip 1 $clip_rows t"
}

finish() {
    local sum="select count(*) || ' ' || sum(id) || ' ' || sum(a) || ' ' || total(b) || ' ' ||
        sum(length(c)) || ' ' || sum(length(d)) || ' ' || sum(typeof(a) = 'integer') from t"
    local a b
    a=$(sqlite3 "$paste_ours" "$sum")
    b=$(sqlite3 "$paste_base" "$sum")
    echo "pasted: ours $a; shell $b"
    [ "$a" = "$b" ]
}
