# After CREATE TABLE in the 5,000-table database of dbtree_5000: the main window's
# RefreshCurrentDatabase (schema model, tree and page refresh), against the same refresh after
# the same CREATE TABLE in a database of the first 10 of those tables (refresh_all_5000's). A
# one-object change must not cost in proportion to the schema. Both sides time the refresh
# inside the process.
source "$(dirname "${BASH_SOURCE[0]}")/refresh_all_5000.sh"
TARGET=3

ours() { "$BENCH_BIN/selection/bench_selection" refresh-current "$db"; }

baseline() { "$BENCH_BIN/selection/bench_selection" refresh-current "$small"; }
