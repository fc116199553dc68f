#!/usr/bin/env bash
# A fuzz run of the carriers' text-form reader (not part of CI): builds the fuzz preset
# (clang, ASan) and runs fuzz_clipobjects for SECONDS (default 60) on a working corpus outside
# git, seeded from seeds/.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_clipobjects >/dev/null
corpus=tests/fuzz/corpus-clipobjects
mkdir -p "$corpus"
exec build/fuzz/tests/fuzz/clipobjects/fuzz_clipobjects -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -max_len=16384 -dict=tests/fuzz/clipobjects/textform.dict "$corpus" \
    tests/fuzz/clipobjects/seeds
