# A 6 MB SQL script holding "row" 100,000 times (once a line): loaded into an SQL editor, one
# replace run answered "Yes to all" at the first match (the rest is one edit) and the text
# written out, against sed 's/row/ROW/g' over the same file. Both sides are whole processes
# (reading the file, replacing, writing the text); ours prints the replace run's own time.
TARGET=6

script="$BENCH_DATA/search_6mb.sql"

setup() {
    if [ ! -s "$script" ]; then
        awk 'BEGIN {
            for (i = 1; i <= 100000; i++)
                printf "INSERT INTO t(id, kind, note) VALUES (%d, %crow%c, %cxxxxxxxxxxxx%c);\n",
                    i, 39, 39, 39, 39
        }' >"$script"
    fi
    cat "$script" >/dev/null
}

ours() { "$BENCH_BIN/sql_search/bench_sql_search" yes-to-all "$script" row ROW; }

baseline() { sed 's/row/ROW/g' "$script"; }
