# Full scan of an enciphered 100 MB database through the page codec, against the same scan
# of its plain copy by the engine alone (both files stay in the system's file cache).
TARGET=1.3

setup() {
    source_db="$BENCH_DATA/codec_scan_source.db"
    plain="$BENCH_DATA/codec_scan_plain.db"
    keyed="$BENCH_DATA/codec_scan_keyed.db"
    if [ ! -s "$source_db" ]; then
        rm -f "$source_db" "$plain" "$keyed"
        sqlite3 "$source_db" "PRAGMA page_size=4096;
            CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b BLOB);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000)
            INSERT INTO t SELECT i, hex(randomblob(100)), randomblob(300) FROM n;"
    fi
    # Both sides are copies made the same way: how a file was written shows in scan times.
    if [ ! -s "$plain" ] || [ ! -s "$keyed" ]; then
        cp "$source_db" "$plain"
        cp "$source_db" "$keyed"
        "$BENCH_BIN/codec_scan/bench_codec_scan" encipher "$keyed" "bench key"
    fi
    # Warm the file cache for both sides.
    cat "$plain" "$keyed" >/dev/null
}

ours() { "$BENCH_BIN/codec_scan/bench_codec_scan" scan "$keyed" "bench key"; }

baseline() { "$BENCH_BIN/codec_scan/bench_codec_scan" scan "$plain"; }
