# The hex editor's first paint with a 500 MB value in memory, against the same with a 2 KB
# value: giving the editor the value and painting it must not depend on the value's size.
TARGET=2

setup() { :; }

ours() { "$BENCH_BIN/hexedit/bench_hexedit" paint 524288000; }

baseline() { "$BENCH_BIN/hexedit/bench_hexedit" paint 2048; }
