# A Lua script reads every field of every row of a 1-million-row, 6-column table through the
# script host (q:next(), q:getfield(i):value()), against the sqlite3 shell printing the same
# SELECT.

source bench/cases/sqlite_read_1m.inc
TARGET=4

ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/luascript/bench_luascript" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
