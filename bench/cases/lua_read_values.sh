# A Lua script reads every field of every row of a 1-million-row, 6-column table through the
# script host (q:next(), q:getfield(i):value(), each value a Lua string), against the sqlite3
# shell printing the same SELECT. Both sides are whole processes.

source bench/cases/sqlite_read_1m.inc
TARGET=2

ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/luascript/bench_luascript" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
