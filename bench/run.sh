#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs every case in bench/cases (or those named
# on the command line) next to its baseline, in the same run, printing each result as a ratio.
#
# A case is a bash file bench/cases/<name>.sh that defines:
#   setup      prepares its inputs under $BENCH_DATA (usually with the sqlite3 shell); it may
#              skip work when the inputs already exist
#   ours       runs the work through our code ($BENCH_BIN holds the benchmark executables)
#   baseline   runs the same work through the baseline
#   TARGET     (optional) the highest acceptable ratio, printed beside the result
#   STATISTIC  (optional) "median" to count the median time of each side instead of the best
#   finish     (optional) runs after the result is printed, e.g. to print and check figures
#              the runs left under $BENCH_DATA; the case fails when it does
# Each side runs $BENCH_REPEAT times (default 3), alternating, and the best time (or the
# median, see STATISTIC) counts. $BENCH_STATISTIC=median counts the median for every case (on a
# busy machine).
# A side is timed with the shell's own clock ($EPOCHREALTIME, no process is started for it),
# so the timer adds nothing to either side. A command that times its own work writes the
# nanoseconds it took into the file named by $BENCH_ELAPSED_FILE; that figure is then used
# instead of the whole command's time. Both sides of a case are timed over the same span:
# bench/README.md lists every case with its baseline and the span of each side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null

export BENCH_BIN="$root/build/bench/bench"
export BENCH_DATA="${BENCH_DATA:-$root/bench/data}"
repeat="${BENCH_REPEAT:-3}"
mkdir -p "$BENCH_DATA"

export BENCH_ELAPSED_FILE="$(mktemp)"
trap 'rm -f "$BENCH_ELAPSED_FILE"' EXIT
time_it() { # the elapsed nanoseconds of "$@" (or the figure it reports) into $REPLY
    local start end
    : >"$BENCH_ELAPSED_FILE"
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    if [ -s "$BENCH_ELAPSED_FILE" ]; then
        REPLY=$(<"$BENCH_ELAPSED_FILE")
    else
        REPLY=$(((10#$end - 10#$start) * 1000))
    fi
}

pick() { # the best of the nanosecond figures given or, with STATISTIC=median, their median
    printf '%s\n' "$@" | sort -n | awk -v s="${STATISTIC:-best}" '{ v[NR] = $1 } END {
        if (s != "median") m = v[1]
        else m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.0f\n", m }'
}

cases=("$@")
if ((${#cases[@]} == 0)); then
    for f in bench/cases/*.sh; do
        [ -e "$f" ] && cases+=("$(basename "$f" .sh)")
    done
fi
if ((${#cases[@]} == 0)); then
    echo "no benchmark cases in bench/cases"
    exit 0
fi

printf '%-40s %12s %12s %8s %8s\n' case ours_ms base_ms ratio target
failed=()
for name in "${cases[@]}"; do
    # Each case runs in a subshell of its own under set -e; it runs in the background and is
    # waited for, because a subshell tested by "if" or "||" would run with set -e switched off.
    (
        unset -f setup ours baseline finish
        TARGET="" STATISTIC="${BENCH_STATISTIC:-}"
        # shellcheck source=/dev/null
        source "bench/cases/$name.sh"
        setup
        times_ours=() times_base=()
        for ((i = 0; i < repeat; i++)); do
            time_it ours
            times_ours+=("$REPLY")
            time_it baseline
            times_base+=("$REPLY")
        done
        awk -v n="$name" -v o="$(pick "${times_ours[@]}")" -v b="$(pick "${times_base[@]}")" \
            -v t="${TARGET:-}" 'BEGIN {
            printf "%-40s %12.1f %12.1f %8.2f %8s\n", n, o / 1e6, b / 1e6, o / b, t }'
        if declare -F finish >/dev/null; then
            finish
        fi
    ) &
    if ! wait $!; then
        printf '%-40s %12s\n' "$name" FAILED
        failed+=("$name")
    fi
done
if ((${#failed[@]})); then
    printf '\n%d case(s) failed: %s\n' "${#failed[@]}" "${failed[*]}"
    exit 1
fi
