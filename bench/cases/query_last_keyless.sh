# Opening a 10-million-row join (a result without a key) and moving to its last row, against
# the sqlite3 shell counting the same query's rows.
TARGET=1.2
source bench/cases/sqlite_rows6.inc
query="select t.id, t.a, t.c, u.name from t join u on u.id = t.id % 100"
setup() { setup_rows6; }
ours() { "$BENCH_BIN/sqlite_data/bench_sqlite_data" last "$rows6_big" "$query"; }
baseline() { sqlite3 "$rows6_big" "select count(*) from ($query)"; }
