# 100 characters typed at the end of a 5 MB script on the main window's SQL page, with a
# database open, each key followed by the events it posts (the action update among them) and a
# paint of the editor, against the same typing with the action update disconnected.
TARGET=1.5

db="$BENCH_DATA/completion_5000.db"
script="$BENCH_DATA/completion_5mb.sql"

setup() {
    # The same database and script as the completion case.
    (
        source bench/cases/completion_typing_5mb.sh
        setup
    )
}

ours() { "$BENCH_BIN/action_update/bench_action_update" on "$db" "$script"; }

baseline() { "$BENCH_BIN/action_update/bench_action_update" off "$db" "$script"; }
