#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer builds, and runs every test and every
# scenario under tests/scenarios/ in both. Window tests run under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
export SDL_AUDIODRIVER=dummy

xvfb_pid=""
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  sleep 1
fi

status=0
for preset in release asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  if [ "$preset" = asan ]; then
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The X and Mesa drivers behind a real window keep a few allocations until exit, so the tests that
    # open one run without the leak check; every other test runs with it.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset "$preset" -j "$jobs" -E 'Window' || status=1
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ctest --preset "$preset" -j "$jobs" -R 'Window' || status=1
  else
    ctest --preset "$preset" -j "$jobs" || status=1
  fi
done
exit $status
