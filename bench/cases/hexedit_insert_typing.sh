# 100 hex digits typed in insert mode at offset 0 of a 500 MB value (each followed by a
# paint), against the same on a 2 KB value: an edit must not move the bytes after it.
TARGET=2

setup() { :; }

ours() { "$BENCH_BIN/hexedit/bench_hexedit" type 524288000; }

baseline() { "$BENCH_BIN/hexedit/bench_hexedit" type 2048; }
