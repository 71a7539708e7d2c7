#!/usr/bin/env bash
# Builds the fuzz flavour (clang, libFuzzer, ASan + UBSan) in build/fuzz and runs every fuzz
# target, or the ones named, for SECONDS each (default 60), as many at once as this process
# may use cores (pin it with taskset to choose them). Each run starts from the target's
# seeds (written by the library's own writers) and its saved corpus in fuzz/corpus/<target>/,
# keeps going after a crash, leak, timeout or huge allocation (fork mode), and leaves
#   build/fuzz/runs/<target>/corpus/      what it grew
#   build/fuzz/runs/<target>/artifacts/   crash-*, leak-*, timeout-*, oom-* reproducers
#   build/fuzz/runs/<target>/log          libFuzzer's output
# then prints the executions and findings of each target.
#   scripts/fuzz.sh [--merge] [SECONDS] [TARGET...]
# --merge afterwards folds what each run grew into fuzz/corpus/<target>/ (-merge=1 keeps
# only inputs that add edges, not hit counts, so a saved corpus stays at tens of files;
# inputs over 64 KiB are left out to keep the tree small).
# A reproducer is replayed with: build/test/fuzz/qv_fuzz_replay --run TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

merge=0
if [ "${1:-}" = "--merge" ]; then
  merge=1
  shift
fi
seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is needed for the fuzz flavour" >&2; exit 1; }
done
bash scripts/deps.sh

build=build/fuzz
jobs=$(nproc)
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs"

mapfile -t all_targets < <("$build/fuzz/qv_fuzz_replay" --list)
if [ $# -gt 0 ]; then
  targets=("$@")
  for t in "${targets[@]}"; do
    printf '%s\n' "${all_targets[@]}" | grep -qx "$t" || { echo "fuzz.sh: no target $t" >&2; exit 1; }
  done
else
  targets=("${all_targets[@]}")
fi

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/qv_fuzz_replay" --make-seeds "$seeds" >/dev/null

run_one() {
  local t=$1 seconds=$2 build=$3 seeds=$4
  local run="$build/runs/$t"
  mkdir -p "$run/corpus" "$run/artifacts" "fuzz/corpus/$t"
  # Huge allocations and slow inputs are findings, not the end of the run: -malloc_limit_mb
  # reports an allocation past 1 GiB, -rss_limit_mb a process past 2 GiB. A valid hash
  # table's bucket array may take 615 MB of lazily zeroed pages, which cost nothing until
  # used, so a smaller single-allocation limit reports valid inputs.
  "$build/fuzz/fuzz_$t" "$run/corpus" "$seeds/$t" "fuzz/corpus/$t" \
    -max_total_time="$seconds" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 -max_len=65536 \
    -artifact_prefix="$run/artifacts/" >"$run/log" 2>&1 || true
}
export -f run_one

rm -rf "$build/runs"
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build" "$seeds"

# Targets whose saved inputs are not merged: an image whose places are not all checked on
# relocation reads wherever the mapping happens to land, so an input that passed here may
# fault in the replay; their seeds are replayed all the same.
unmerged=" image "
if [ "$merge" = 1 ]; then
  for t in "${targets[@]}"; do
    [[ "$unmerged" == *" $t "* ]] && continue
    run="$build/runs/$t"
    # Re-merge the saved corpus with what the run grew; the result replaces the saved one.
    fresh="$run/merged"
    rm -rf "$fresh" && mkdir -p "$fresh"
    "$build/fuzz/fuzz_$t" -merge=1 -use_counters=0 -max_len=65536 -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 \
      "$fresh" "fuzz/corpus/$t" "$seeds/$t" "$run/corpus" >"$run/merge.log" 2>&1 || true
    if [ -n "$(ls -A "$fresh")" ]; then
      rm -rf "fuzz/corpus/$t" && mkdir -p "fuzz/corpus/$t"
      find "$fresh" -type f -size -65537c -exec cp {} "fuzz/corpus/$t/" \;
    fi
  done
fi

printf '%-20s %12s %10s  %s\n' target executions exec/s findings
for t in "${targets[@]}"; do
  run="$build/runs/$t"
  # Fork mode reports "#<executions>: cov: ... exec/s: N ..." lines; the last one holds the total.
  last=$(grep -E '^#[0-9]+: cov:' "$run/log" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  rate=$(sed -nE 's/.*exec\/s:? ([0-9]+).*/\1/p' <<<"$last")
  found=$(find "$run/artifacts" -type f -printf '%f\n' | sed -E 's/-.*//' | sort | uniq -c | awk '{printf "%s %s, ", $1, $2}')
  printf '%-20s %12s %10s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${found%, }"
done
