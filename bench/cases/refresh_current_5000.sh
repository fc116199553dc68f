# After CREATE TABLE in the 5,000-table database of dbtree_5000: the main window's
# RefreshCurrentDatabase (schema model, tree and page refresh) against the sqlite3 shell
# printing the schema.
source "$(dirname "${BASH_SOURCE[0]}")/dbtree_5000.sh"
TARGET=10

ours() { "$BENCH_BIN/selection/bench_selection" refresh-current "$db"; }

baseline() { sqlite3 "$db" .schema; }
