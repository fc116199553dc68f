#!/usr/bin/env bash
# Installs what is missing, builds the debug preset and runs the whole test suite.
# Pass "asan" to run the AddressSanitizer + UBSan build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
bash scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
