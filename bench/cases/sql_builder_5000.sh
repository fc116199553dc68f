# The SQL Builder page becoming ready for the 5,000-table database of dbtree_5000 (the
# builder's metadata read and its tree filled; columns are read only for tables on the
# diagram), against the sqlite3 shell listing the tables. The program then refreshes the page
# 200 times as tree clicks do, which must read nothing again (it fails otherwise).
source "$(dirname "${BASH_SOURCE[0]}")/dbtree_5000.sh"
TARGET=10

ours() { "$BENCH_BIN/sql_builder/bench_sql_builder" "$db" 200; }

baseline() { sqlite3 "$db" .tables; }
