# Repainting a page of pictures already shown in the data grid with ShowImages on, against the
# same page with ShowImages off (the decoded thumbnails are kept, so repaints decode nothing).
TARGET=1.5
pictures="$BENCH_DATA/grid_pictures_200.db"
setup() { "$BENCH_BIN/datagrid/bench_datagrid" images "$pictures" off >/dev/null 2>&1; }
ours() { "$BENCH_BIN/datagrid/bench_datagrid" images "$pictures" on; }
baseline() { "$BENCH_BIN/datagrid/bench_datagrid" images "$pictures" off; }
