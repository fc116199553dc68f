# Every row of a 100,000-row, 5-column table selected in its grid and copied to the clipboard
# (tab-separated text and CSV, both as the copy command writes them), against the sqlite3 shell
# printing the same rows as CSV to a file. Ours times itself from opening the file to the
# clipboard holding the rows; the shell's whole run is timed.
TARGET=3
STATISTIC=median
source "$(dirname "${BASH_SOURCE[0]}")/clipboard.inc"
copy_ours="$BENCH_DATA/clipboard_copy_ours.csv"
copy_base="$BENCH_DATA/clipboard_copy_base.csv"

setup() { setup_clipboard; }
ours() { "$BENCH_BIN/clipboard/bench_clipboard" copy "$clip_db" t "$copy_ours"; }
baseline() { sqlite3 -csv -header "$clip_db" "select * from t" >"$copy_base"; }

finish() {
    local a b
    a=$(wc -l <"$copy_ours")
    b=$(wc -l <"$copy_base")
    echo "lines: ours $a, shell $b"
    ((a == b && a == 100001))
}
