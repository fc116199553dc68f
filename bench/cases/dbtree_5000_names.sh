# The tree half of dbtree_5000: the same database opened in the schema tree with a model that
# only lists its tables and views (no schema queries per object), with record counts
# requested, against the sqlite3 shell printing the schema.
source "$(dirname "${BASH_SOURCE[0]}")/dbtree_5000.sh"
TARGET=""

ours() { "$BENCH_BIN/dbtree/bench_dbtree" --names-only "$db"; }
