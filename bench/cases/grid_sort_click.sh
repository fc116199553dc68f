# A header click on the unindexed text column of a 1-million-row table shown on the Data page:
# the time until the first window of the sorted rows is painted, against the sqlite3 shell
# sorting the whole table the same way. Fails when peak memory grows by more than 64 MB.
TARGET=1.0
source bench/cases/sort_rows5.inc
setup() { setup_sort_rows5; }
ours() { "$BENCH_BIN/datasort/bench_datasort" click "$sort_rows5" s; }
baseline() { sqlite3 "$sort_rows5" "select * from t order by s" >/dev/null; }
