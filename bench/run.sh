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
# Each side runs $BENCH_REPEAT times (default 3), alternating, and the best time counts.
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

now_ns() { date +%s%N; }
time_it() { # prints elapsed nanoseconds of "$@" with its output discarded
    local start end
    start=$(now_ns)
    "$@" >/dev/null
    end=$(now_ns)
    echo $((end - start))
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
for name in "${cases[@]}"; do
    (
        unset -f setup ours baseline
        TARGET=""
        # shellcheck source=/dev/null
        source "bench/cases/$name.sh"
        setup
        best_ours=0 best_base=0
        for ((i = 0; i < repeat; i++)); do
            t=$(time_it ours)
            ((best_ours == 0 || t < best_ours)) && best_ours=$t
            t=$(time_it baseline)
            ((best_base == 0 || t < best_base)) && best_base=$t
        done
        awk -v n="$name" -v o="$best_ours" -v b="$best_base" -v t="${TARGET:-}" 'BEGIN {
            printf "%-40s %12.1f %12.1f %8.2f %8s\n", n, o / 1e6, b / 1e6, o / b, t }'
    )
done
