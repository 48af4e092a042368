#!/usr/bin/env bash
# Installs what is missing, builds the game (release, without tests) and starts it. Extra arguments go
# to holdline, for example: bash tools/play.sh --windowed
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DHOLDLINE_TESTS=OFF -DHOLDLINE_BENCH=OFF >/dev/null
cmake --build build/play -j "$(nproc)" --target holdline holdline_sounds
exec ./build/play/holdline "$@"
