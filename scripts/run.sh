#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main job: find the one key attached,
# show its versions and update it with the firmware built into the program.
#   scripts/run.sh            a simulated key (vurova2-keysim) stands in for the key
#   scripts/run.sh --real     this machine's real /sys and /dev and a real key
# Other arguments go to the program (--no-update, --wait SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF >/dev/null
cmake --build build-run --target vurova2-console vurova2-keysim

real=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--real" ]; then real=1; else args+=("$arg"); fi
done

if [ "$real" = 1 ]; then
  exec build-run/vurova2-console "${args[@]}"
fi

# A simulated key: a key that runs firmware 1.44 and takes the built-in 1.46.
keysim_out=$(mktemp)
build-run/keysim/tool/vurova2-keysim > "$keysim_out" &
keysim_pid=$!
trap 'kill $keysim_pid 2>/dev/null; wait $keysim_pid 2>/dev/null; rm -f "$keysim_out"' EXIT
for _ in $(seq 1 100); do
  grep -q VUROVA2_DEV_ROOT "$keysim_out" && break
  sleep 0.1
done
cat "$keysim_out"
eval "$(grep '^export ' "$keysim_out")"
# Keep the demo's log apart from a real one.
export XDG_DATA_HOME="${XDG_DATA_HOME:-$PWD/build-run/appdata}"
build-run/vurova2-console --wait 30 "${args[@]}"
