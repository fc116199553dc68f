#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Idempotent and quiet: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev libqscintilla2-qt6-dev
  libsqlite3-dev sqlite3
  liblua5.4-dev lua5.4
  libuchardet-dev libxlsxwriter-dev libdtl-dev libssl-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  shared-mime-info
  unzip
  python3 # the layering check of the test suite (scripts/check-layering.py)
  poppler-utils # the printing tests read back the PDF files they print
  breeze-icon-theme libqt6svg6 # the commands' icons where the desktop's theme has none (SVG)
  fonts-dejavu-core # the font tests need known faces: DejaVu Sans Mono (fixed-pitch), DejaVu Sans (not)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
