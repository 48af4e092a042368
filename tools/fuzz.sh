#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang, address and undefined-behaviour sanitizers) and
# runs each for SECONDS (default 20) on a fresh corpus under build/fuzz/corpus/, seeded from the
# repository's own files (scenes, templates, models, scenarios, the JSON example in docs/, saved
# preferences) and the reproductions under fuzz/seeds/, which are only read; the words of each format
# (fuzz/dicts/) guide the mutations. Prints executions per second and coverage for each target (libFuzzer's
# cov: and ft: counts, of the engine's own code); exits 1 when a target crashed, hung (10 s on one input) or
# ran out of memory (2 GB), its input saved under build/fuzz/crashes/ and its log under build/fuzz/logs/.
#   bash tools/fuzz.sh [SECONDS] [TARGET...]     targets: scene_loader gltf scenario prefs
# FUZZ_CORES="11 12 13 14" runs the targets at once, each pinned to the next core of the list.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_loader gltf scenario prefs)
read -r -a cores <<<"${FUZZ_CORES:-}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

# Seed files for one target, one path a line.
seed_files() {
  case "$1" in
    scene_loader) ls content/scenes/*.json content/templates/*.json tests/fixtures/scenes/*.json fuzz/seeds/scene/* ;;
    gltf) ls content/models/*.gltf fuzz/seeds/gltf/* ;;
    scenario) ls tests/scenarios/*.scn tests/fixtures/scenarios/*.scn fuzz/seeds/scenario/* ;;
    prefs) ls fuzz/seeds/prefs/* ;;
  esac
}

# The fenced JSON examples of the scene format's documentation, one file each, into directory $1.
doc_examples() {
  awk -v dir="$1" '/^```json/ {n++; out = dir "/doc_example_" n ".json"; next}
                   /^```/ {out = ""; next}
                   out != "" {print > out}' docs/scene-format.md
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build/fuzz/crashes build/fuzz/logs
# The targets write each input to a file (saved preferences are also written back and synced): in memory
# where the machine has a tmpfs, in a directory of this run's own, removed at the end.
scratch_parent=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_parent=/dev/shm
TMPDIR=$(mktemp -d "$scratch_parent/holdline_fuzz_run_XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

# Runs target $1 (on core $2 when given); prints its summary line; fails when it found a fault.
run_target() {
  local t=$1 core=${2:-} corpus=build/fuzz/corpus/$1 log=build/fuzz/logs/$1.log pin=()
  rm -rf "$corpus"
  mkdir -p "$corpus"
  seed_files "$t" | while read -r f; do cp "$f" "$corpus/${f//\//_}"; done
  [ "$t" != scene_loader ] || doc_examples "$corpus"
  [ -z "$core" ] || pin=(taskset -c "$core")
  if ! "${pin[@]}" ./build/fuzz/fuzz_"$t" "$corpus" -dict=fuzz/dicts/"$t".dict -max_total_time="$seconds" \
      -max_len=200000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/crashes/"$t"- >"$log" 2>&1; then
    echo "fuzz $t: FOUND A FAULT (log $log, input under build/fuzz/crashes/)"
    grep -E '^==[0-9]+==ERROR|SUMMARY|runtime error|terminate called|what\(\)|#[0-9]+ .* in hl::|Test unit written' "$log" | head -12 || true
    return 1
  fi
  local execs rate cov
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1 || echo "cov: ?")
  echo "fuzz $t: ${seconds}s, $execs executions, $rate/s, $cov, corpus $(ls "$corpus" | wc -l) files"
}

failed=0
if [ ${#cores[@]} -gt 0 ]; then
  pids=()
  for i in "${!targets[@]}"; do
    run_target "${targets[$i]}" "${cores[$((i % ${#cores[@]}))]}" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=$((failed + 1)); done
else
  for t in "${targets[@]}"; do run_target "$t" || failed=$((failed + 1)); done
fi
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
