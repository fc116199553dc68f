# 100 characters typed at the end of a 5 MB script on the main window's SQL page, with a
# database open, each key followed by the events it posts (the action update among them) and a
# paint of the editor, against the same typing with the action update disconnected. The finish
# prints the median and the slowest key of each side and the slowest action update, which must
# stay within 16 ms (a frame).
TARGET=1.5
WHERE=end

db="$BENCH_DATA/completion_5000.db"
script="$BENCH_DATA/completion_5mb.sql"
keys_on="$BENCH_DATA/action_update_${WHERE}_on.keys"
keys_off="$BENCH_DATA/action_update_${WHERE}_off.keys"

setup() {
    # The same database and script as the completion case.
    (
        source bench/cases/completion_typing_5mb.sh
        setup
    )
    rm -f "$keys_on" "$keys_off"
}

ours() { BENCH_KEYS_FILE="$keys_on" "$BENCH_BIN/action_update/bench_action_update" on "$db" "$script" "$WHERE"; }

baseline() { BENCH_KEYS_FILE="$keys_off" "$BENCH_BIN/action_update/bench_action_update" off "$db" "$script" "$WHERE"; }

finish() {
    # Each line: median key, slowest key, slowest update (ms); the medians over the runs.
    awk -v on="$keys_on" -v off="$keys_off" 'function med(a, n,   i, j, t) {
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
        BEGIN {
            while ((getline line < on) > 0) { split(line, f, " "); n++; k[n] = f[1]; s[n] = f[2]; u[n] = f[3]; if (f[3] > worst) worst = f[3] }
            while ((getline line < off) > 0) { split(line, f, " "); m++; ko[m] = f[1]; so[m] = f[2] }
            printf "  per key, on: median %.2f ms, slowest %.2f ms; off: median %.2f ms, slowest %.2f ms; slowest update %.2f ms\n",
                med(k, n), med(s, n), med(ko, m), med(so, m), worst
            exit (worst > 16) }'
}
