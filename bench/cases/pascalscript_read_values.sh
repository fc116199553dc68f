# A Pascal script reads every field of every row of a 1-million-row, 6-column table through
# TSQLiteQuery and Fields (Q.Fields[I].AsString), against the sqlite3 shell printing the same
# SELECT. Both sides are whole processes.

source bench/cases/sqlite_read_1m.inc
TARGET=2

ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/pascalscript/bench_pasdb" values "$db"; }

baseline() { sqlite3 "$db" "select * from t"; }
