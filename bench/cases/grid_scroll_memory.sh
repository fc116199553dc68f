# 1,000 scroll-bar steps from the top to the bottom of the counted 10-million-row table, each
# applied and painted; fails when peak memory grows by more than 64 MB after the first paint.
# The time is put beside the sqlite3 shell reading 1,000 rows spread over the table by key.
source bench/cases/sqlite_rows6.inc
setup() { setup_rows6; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" memory "$rows6_big"; }
baseline() {
    sqlite3 "$rows6_big" "with recursive n(i) as (select 1 union all select i + 1 from n
        where i < 1000) select t.* from n join t on t.id = n.i * 10000"
}
