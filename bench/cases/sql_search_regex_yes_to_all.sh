# The 6 MB script of sql_search_yes_to_all, replaced through a regular expression with a group:
# one run answered "Yes to all" at the first match (the rest is one edit), the text written out,
# against sed -E 's/r(o)w/R\1W/g' over the same file. Both sides are whole processes; ours
# prints the replace run's own time. It keeps the expression path linear in the matches
# (each match once over the text); no target is set for it.
source "$(dirname "${BASH_SOURCE[0]}")/sql_search_yes_to_all.sh"
TARGET=

ours() { "$BENCH_BIN/sql_search/bench_sql_search" yes-to-all-regex "$script" 'r(o)w' 'R$1W'; }

baseline() { sed -E 's/r(o)w/R\1W/g' "$script"; }
