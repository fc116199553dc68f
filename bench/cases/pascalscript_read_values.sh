# A Pascal script reads every field of every row of a 1-million-row, 6-column table through
# TSQLiteQuery and Fields, against the Lua host doing the same (q:getfield(i):value()).

source bench/cases/sqlite_read_1m.inc
TARGET=1.5

ours() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/pascalscript/bench_pasdb" values "$db"; }

baseline() { QT_QPA_PLATFORM=offscreen "$BENCH_BIN/luascript/bench_luascript" values "$db"; }
