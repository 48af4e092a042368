#!/usr/bin/env bash
# Installs what is missing, builds the release and the sanitizer builds, and runs every test and every
# scenario under tests/scenarios/ in both. Window tests run under a private Xvfb display. Then runs each
# fuzz target briefly (tools/fuzz.sh): a crash, a hang or running out of memory fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

jobs=$(nproc)
export SDL_AUDIODRIVER=dummy

status=0
for preset in release asan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset tests"
  if [ "$preset" = asan ]; then
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp"
    # The X and Mesa drivers behind a real window keep a few allocations until exit, so the tests that
    # open one run without the leak check; every other test runs with it.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset "$preset" -j "$jobs" -E 'Window' || status=1
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 ctest --preset "$preset" -j "$jobs" -R 'Window' || status=1
  else
    ctest --preset "$preset" -j "$jobs" || status=1
  fi
done
echo "== fuzz"
bash tools/fuzz.sh 15 || status=1
exit $status
