#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main job: find the one key attached,
# show its versions and update it with the firmware built into the program.
#   scripts/run.sh             the dialog, with a simulated key (vurova2-keysim) standing in
#   scripts/run.sh --real      this machine's real /sys and /dev and a real key
#   scripts/run.sh --console   the windowless front end (also chosen when there is no display)
# Other arguments go to the console front end (--no-update, --wait SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF >/dev/null
cmake --build build-run --target vurova2 vurova2-console vurova2-keysim

real=0
console=0
args=()
for arg in "$@"; do
  case "$arg" in
    --real) real=1 ;;
    --console) console=1 ;;
    *) args+=("$arg") ;;
  esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ "$console" = 0 ]; then echo "No display: the windowless front end vurova2-console runs instead."; fi
  console=1
fi

if [ "$real" = 1 ]; then
  if [ "$console" = 1 ]; then exec build-run/vurova2-console "${args[@]}"; fi
  exec build-run/vurova2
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
mkdir -p "$XDG_DATA_HOME"
if [ "$console" = 1 ]; then
  build-run/vurova2-console --wait 30 "${args[@]}"
else
  build-run/vurova2
fi
