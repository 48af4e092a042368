#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, address and undefined-behaviour sanitizers) and
# runs each for SECONDS (default 30) on a corpus seeded from the repository's own files and the
# reproductions under fuzz/seeds/. Prints executions per second and coverage for each; exits 1 when a
# target found a crash (its input is saved under build/fuzz/crashes/).
#   bash tools/fuzz.sh [SECONDS] [TARGET...]     targets: scene_loader gltf scenario prefs
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_loader gltf scenario prefs)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

seed_files() {
  case "$1" in
    scene_loader) ls content/scenes/*.json content/templates/*.json tests/fixtures/scenes/*.json fuzz/seeds/scene/* ;;
    gltf) ls content/models/*.gltf fuzz/seeds/gltf/* ;;
    scenario) ls tests/scenarios/*.scn tests/fixtures/scenarios/*.scn fuzz/seeds/scenario/* ;;
    prefs) ls fuzz/seeds/prefs/* ;;
  esac 2>/dev/null
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
mkdir -p build/fuzz/crashes
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  mkdir -p "$corpus"
  seed_files "$t" | while read -r f; do cp -n "$f" "$corpus/" 2>/dev/null || true; done
  log=build/fuzz/$t.log
  if ! ./build/fuzz/fuzz_$t "$corpus" -max_total_time="$seconds" -max_len=200000 -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/crashes/"$t"- >"$log" 2>&1; then
    echo "fuzz $t: FOUND A CRASH (see $log and build/fuzz/crashes/)"
    tail -30 "$log"
    status=1
    continue
  fi
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: [0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || echo "cov: ?")
  echo "fuzz $t: ${seconds}s, $execs executions, $rate/s, $cov, corpus $(ls "$corpus" | wc -l) files"
done
exit $status
