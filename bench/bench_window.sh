#!/usr/bin/env bash
# The running program as a user meets it, in a real X server (Xvfb) with a simulated key: how
# long until its window is shown, and its resident memory and processor time while it polls
# (after the key was probed, and with no key). Prints the figures; asserts nothing.
#   bench/bench_window.sh [build folder]      (default build-bench; builds what it needs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ -z "${BENCH_IN_XVFB:-}" ]; then
  scripts/install-deps.sh bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUROVA2_BENCH=ON -DVUROVA2_TESTS=OFF >/dev/null
  cmake --build "$build" --target vurova2 vurova2-keysim bench_window_burst >/dev/null
  export BENCH_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/appdata"
mkdir -p "$XDG_DATA_HOME"
ticks=$(getconf CLK_TCK)

# Seconds of processor time (user + system) the process has used so far.
cpu_seconds() { awk -v t="$ticks" '{ printf "%.3f", ($14 + $15) / t }' "/proc/$1/stat"; }
rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
shown_after() {
  local start=$1
  until xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" >/dev/null 2>&1; do sleep 0.01; done
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
idle() {  # $1 pid, $2 label
  local before after
  before=$(cpu_seconds "$1")
  sleep 30
  after=$(cpu_seconds "$1")
  echo "$2: resident $(rss_mb "$1") MB, processor $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.2f", (a - b) / 30 * 100 }') % of one core over 30 s"
}

"$build"/keysim/tool/vurova2-keysim > "$work/keysim.out" &
keysim=$!
until grep -qs VUROVA2_DEV_ROOT "$work/keysim.out"; do
  kill -0 "$keysim" 2>/dev/null || { echo "vurova2-keysim did not start" >&2; exit 1; }
  sleep 0.1
done
eval "$(grep '^export ' "$work/keysim.out")"
start=$(date +%s%N)
"$build/vurova2" >/dev/null 2>&1 &
program=$!
echo "window shown after $(shown_after "$start") ms (the logger's start-up pause is 2000 ms of it)"
sleep 3  # the key is probed and shown
idle "$program" "polling with one key attached"
kill "$program"; wait "$program" 2>/dev/null || true

export VUROVA2_SYSFS_ROOT="$work/empty-sys" VUROVA2_DEV_ROOT="$work/empty-dev"
mkdir -p "$VUROVA2_SYSFS_ROOT/class/tty" "$VUROVA2_DEV_ROOT"
"$build/vurova2" >/dev/null 2>&1 &
program=$!
sleep 3
idle "$program" "polling with no key"
kill "$program"; wait "$program" 2>/dev/null || true

echo "burst of 5000 log lines (offscreen):"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_window_burst" 5000 2>/dev/null
