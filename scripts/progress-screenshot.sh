#!/usr/bin/env bash
# Opens the program's window in a virtual X server against a simulated key whose restarts take
# long, starts the update and saves a screenshot while the key is away, with the progress bar.
#   scripts/progress-screenshot.sh <vurova2> <vurova2-keysim> <picture.png> [seconds into the run]
set -euo pipefail
program=$1
keysim=$2
picture=$3
into=${4:-3}
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "progress-screenshot.sh: $tool is not installed (scripts/install-deps.sh headless)" >&2; exit 1; }
done
if [ -z "${SCREENSHOT_IN_XVFB:-}" ]; then
  export SCREENSHOT_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
work=$(mktemp -d)
program_pid=""
keysim_pid=""
trap 'for pid in $program_pid $keysim_pid; do kill "$pid" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
wait_for() {  # condition, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || { echo "progress-screenshot.sh: timed out waiting for: $1" >&2; return 1; }
    sleep 0.2
  done
}
# The key stays silent 5 s at each restart (the engine asks it again every 2 s, three times).
"$keysim" --reenumerate never --restart-ms 5000 >"$work/keysim.out" &
keysim_pid=$!
wait_for 'grep -q VUROVA2_DEV_ROOT "$work/keysim.out"' 10
eval "$(grep '^export ' "$work/keysim.out")"
export XDG_DATA_HOME="$work/data"
log="$XDG_DATA_HOME/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log"
"$program" >"$work/program.out" 2>&1 &
program_pid=$!
wait_for 'xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" >/dev/null' 20
window=$(xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo "$(( ($1 * WIDTH) / 451 )) $(( ($2 * HEIGHT) / 99 ))"; }
wait_for 'grep -q "Key is currently running" "$log" 2>/dev/null' 30
sleep 1  # the dialog's 500 ms timer shows the key
# "Start Update" is 51 x 14 units at 25,61.
xdotool mousemove --window "$window" $(at 50 68) click 1
wait_for 'grep -q "Starting update" "$log"' 20
sleep "$into"
mkdir -p "$(dirname "$picture")"
import -window "$window" "$picture"
