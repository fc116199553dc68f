# After a header click sorted a 1-million-row table by its unindexed text column and the
# statement handles were reset (as the unlock timer resets them between windows), moving to
# row 900,000 and painting it, against the click's own first window. Both sides time their
# part inside the process.
TARGET=2
source bench/cases/sort_rows5.inc
setup() { setup_sort_rows5; }
ours() { "$BENCH_BIN/datasort/bench_datasort" window "$sort_rows5" s 900000; }
baseline() { "$BENCH_BIN/datasort/bench_datasort" window "$sort_rows5" s first; }
