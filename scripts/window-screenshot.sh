#!/usr/bin/env bash
# Opens the program's window in a virtual X server (Xvfb), waits until it shows the attached
# key, saves a screenshot of it and ends the program. The environment chooses the key (a
# simulated key's exports) and the log folder (XDG_DATA_HOME), as for the program itself.
#   scripts/window-screenshot.sh <vurova2> <picture.png> [the program's arguments, e.g. --language de]
set -euo pipefail
program=$1
picture=$2
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "window-screenshot.sh: $tool is not installed (scripts/install-deps.sh headless)" >&2; exit 1; }
done
if [ -z "${SCREENSHOT_IN_XVFB:-}" ]; then
  export SCREENSHOT_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
shift 2
log="${XDG_DATA_HOME:-$HOME/.local/share}/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log"
# How many keys the log has seen probed; 0 while there is no log yet.
probed() { local count; count=$(grep -c "Key is currently running" "$log" 2>/dev/null) || true; echo "${count:-0}"; }
before=$(probed)
out=$(mktemp)
program_pid=""
trap '[ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; wait 2>/dev/null; rm -f "$out"' EXIT
"$program" "$@" >"$out" 2>&1 &
program_pid=$!
wait_for() {  # condition, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    kill -0 "$program_pid" 2>/dev/null || { echo "window-screenshot.sh: the program ended:" >&2; cat "$out" >&2; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "window-screenshot.sh: timed out waiting for: $1" >&2; return 1; }
    sleep 0.2
  done
}
wait_for 'xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" >/dev/null' 30
wait_for '[ "$(probed)" -gt "$before" ]' 30
sleep 1  # the dialog's 500 ms timer shows what the worker found
window=$(xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" | head -1)
mkdir -p "$(dirname "$picture")"
import -window "$window" "$picture"
