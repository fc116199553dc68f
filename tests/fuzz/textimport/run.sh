#!/usr/bin/env bash
# A short fuzz run of the text reading (not part of CI): builds the fuzz preset (clang, ASan)
# and runs fuzz_textimport for SECONDS (default 60) on a working corpus outside git, seeded
# from seeds/ (real files; make-seeds.sh remakes the larger ones). Inputs may reach 128 KiB so
# that values and records cross the 0x10000-byte blocks the reader decodes.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_textimport >/dev/null
corpus=tests/fuzz/corpus-textimport
mkdir -p "$corpus"
exec build/fuzz/tests/fuzz/textimport/fuzz_textimport -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -max_len=131072 -dict=tests/fuzz/textimport/csv.dict "$corpus" \
    tests/fuzz/textimport/seeds
