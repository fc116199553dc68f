# 100,000 single-row INSERTs run one by one inside a transaction with the SQL log fed as the
# main window feeds it, against the same run with the log off.
TARGET=1.5

setup() { :; }

ours() { "$BENCH_BIN/sql_log/bench_sql_log" on "$BENCH_DATA/sql_log_on.db" 100000; }

baseline() { "$BENCH_BIN/sql_log/bench_sql_log" off "$BENCH_DATA/sql_log_off.db" 100000; }
