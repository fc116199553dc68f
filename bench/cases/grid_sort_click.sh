# A header click on the unindexed text column of a 1-million-row table shown on the Data page:
# the time until the first window of the sorted rows is painted, against the engine running
# the click's own statement in a C loop for the first 512 rows (a window's rows), from opening
# the file to closing it. Both sides time their own work. Fails when peak memory grows by more
# than 64 MB.
TARGET=1.0
source bench/cases/sort_rows5.inc
# The statement the click runs, as the table dataset writes it.
click_sql="select * from (select [t].[rowid] [rowid], [t].[id] [id], [t].[a] [a], [t].[b] [b],
    [t].[s] [s], [t].[d] [d]  from [t]
) order by [s], [rowid]"
setup() { setup_sort_rows5; }
ours() { "$BENCH_BIN/datasort/bench_datasort" click "$sort_rows5" s; }
baseline() { "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$sort_rows5" "$click_sql" first 512; }
