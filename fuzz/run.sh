#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs each over its
# corpus in fuzz/corpus/<target> plus SECONDS more of fuzzing, two at a time.
#   fuzz/run.sh [SECONDS] [TARGET...]     default 30 seconds, every target
# New inputs go to build-fuzz/work/<target>, findings to build-fuzz/findings/<target>-*, the
# output of each run to build-fuzz/logs/<target>.log; the script fails when any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
build=build-fuzz
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_FUZZ=ON \
  -DVUROVA2_SANITIZE=address,undefined -DVUROVA2_WERROR=$werror -DVUROVA2_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for folder in fuzz/corpus/*/; do targets+=("$(basename "$folder")"); done
fi
mkdir -p "$build/logs" "$build/findings"

run_one() {
  local target="$1" work="$build/work/$1"
  mkdir -p "$work"
  # The repository's corpus is read, never written: new inputs land in the work folder.
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$target-" "$work" "fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$') inputs, no finding"
  else
    echo "$target: FAILED, see $build/logs/$target.log"
    tail -n 30 "$build/logs/$target.log"
    return 1
  fi
}

jobs="$(nproc)"
failed=0
pids=()
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
