#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game. Extra arguments go to holdline.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release -DHOLDLINE_TESTS=OFF -DHOLDLINE_BENCH=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target holdline
exec ./build/release/holdline "$@"
