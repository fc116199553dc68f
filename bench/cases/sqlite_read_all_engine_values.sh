# As sqlite_read_all_engine, against the C loop reading each value through its value object
# (sqlite3_column_value, then sqlite3_value_*), the engine's fastest way to hand values over,
# which is the way the dataset's row loader reads them.
source bench/cases/sqlite_read_all_engine.sh
TARGET=""
baseline() { C_LOOP_VALUES=1 "$BENCH_BIN/sqlite_c_loop/bench_sqlite_c_loop" "$db"; }
