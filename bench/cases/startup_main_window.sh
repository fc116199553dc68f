# Start-up of the program to the first paint of its main window, with 10 databases of 500
# small tables each remembered as open in its settings (so the window reopens them while it
# starts), against a bare Qt main window (menu bar, a tree listing the same 10 files, a tab
# widget) started the same way. Each side is a whole process on the offscreen platform
# (QT_QPA_PLATFORM=offscreen, no display needed): the program is build/bench/src/tavrel
# itself, run as a user runs it, over a settings folder of its own ($XDG_CONFIG_HOME). The
# same first-paint probe (bench/startup/FirstPaint.h) is preloaded into both; it takes the
# time from the launch ($BENCH_LAUNCH_NS, set just before the process starts) to the first
# paint of the process's main window, checks the tree shows the 10 databases, notes the peak
# memory there and ends the process. The median of $BENCH_REPEAT runs counts; the case fails
# when the median peak memory of the program exceeds the baseline's by more than 32 MB.
TARGET=2
STATISTIC=median

startup_dir="$BENCH_DATA/startup_main_window"
startup_settings="$startup_dir/3.x.ini"
startup_probe="$BENCH_BIN/startup/libbench_first_paint_probe.so"
startup_peaks_ours="$startup_dir/peaks_ours"
startup_peaks_base="$startup_dir/peaks_base"
startup_files=()
for n in $(seq 0 9); do
    startup_files+=("$startup_dir/tables500_$n.db")
done

setup() {
    mkdir -p "$startup_dir"
    [ -d "$startup_dir/runtime" ] || mkdir -m 700 "$startup_dir/runtime"
    local file n i
    for file in "${startup_files[@]}"; do
        if [ ! -s "$file" ]; then
            rm -f "$file"
            {
                echo "BEGIN;"
                for i in $(seq 1 500); do
                    echo "CREATE TABLE t$i(id INTEGER PRIMARY KEY, name TEXT, value REAL);"
                    echo "INSERT INTO t$i(name, value) VALUES ('a', $i), ('b', $((i * 2)));"
                done
                echo "COMMIT;"
            } | sqlite3 "$file"
        fi
    done
    # The databases the program had open when it last closed, as its settings store them
    # (section DB, counted by Persistent/DBCount).
    {
        echo "[Persistent]"
        echo "RememberOpenDatabases=1"
        echo "DBCount=${#startup_files[@]}"
        echo "[DB]"
        n=0
        for file in "${startup_files[@]}"; do
            echo "DB_${n}_FileName=$file"
            echo "DB_${n}_AliasName=$(basename "$file" .db)"
            echo "DB_${n}_Encoding=UTF-8"
            echo "DB_${n}_DBCount=0"
            echo "DB_${n}_ExtensionCount=0"
            echo "DB_${n}_Expanded=1"
            n=$((n + 1))
        done
    } >"$startup_settings"
    : >"$startup_peaks_ours"
    : >"$startup_peaks_base"
    cat "${startup_files[@]}" >/dev/null
}

# Starts "$@" with the probe and the launch time; both sides get the same environment.
startup_launch() { # peak-file command...
    local peaks=$1
    shift
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$startup_dir/config" \
        XDG_DATA_HOME="$startup_dir/data" XDG_RUNTIME_DIR="$startup_dir/runtime" \
        BENCH_EXPECT_TREE_ROWS=${#startup_files[@]} \
        BENCH_PEAK_FILE="$peaks" LD_PRELOAD="$startup_probe" \
        BENCH_LAUNCH_NS=${EPOCHREALTIME/[.,]/}000 "$@"
}

ours() {
    # Every run starts from the same settings (the program's own folder for them).
    mkdir -p "$startup_dir/config/Kestrane/Tavrel"
    cp "$startup_settings" "$startup_dir/config/Kestrane/Tavrel/3.x.ini"
    startup_launch "$startup_peaks_ours" "$BENCH_BIN/../src/tavrel"
}

baseline() {
    startup_launch "$startup_peaks_base" "$BENCH_BIN/startup/bench_startup_baseline" \
        "${startup_files[@]}"
}

# The median peak memory of each side and their difference.
finish() {
    local median='{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    local o b
    o=$(sort -n "$startup_peaks_ours" | awk "$median")
    b=$(sort -n "$startup_peaks_base" | awk "$median")
    awk -v o="$o" -v b="$b" 'BEGIN {
        d = (o - b) / 1024
        printf "  peak memory at the first paint: ours %.1f MB, baseline %.1f MB, difference %+.1f MB (limit 32 MB)\n", o / 1024, b / 1024, d
        exit (d > 32) }'
}
