#!/usr/bin/env bash
# A short fuzz run of the SQL analyser (not part of CI): builds the fuzz preset (clang, ASan)
# and runs fuzz_sqlparser for SECONDS (default 60) on a working corpus outside git, seeded
# from seeds/.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_sqlparser >/dev/null
corpus=tests/fuzz/corpus-sqlparser
mkdir -p "$corpus"
exec build/fuzz/tests/fuzz/sqlparser/fuzz_sqlparser -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -dict=tests/fuzz/sqlparser/sql.dict "$corpus" tests/fuzz/sqlparser/seeds
