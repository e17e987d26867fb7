#!/usr/bin/env bash
# The real program in a real X server against the simulated key: it starts, finds the key,
# "Start Update" is clicked, the update completes, the About box opens from the system menu and
# Exit ends the program; then it runs once more at 200 %, asked to try Wayland first.
# Screenshots of each step go to the folder given.
#   smoke_xvfb.sh <vurova2> <vurova2-keysim> <screenshot folder>
set -euo pipefail
program=$1
keysim=$2
shots=$3
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "${SMOKE_IN_XVFB:-}" ]; then
  export SMOKE_IN_XVFB=1
  # Wide enough for the window at 200 %.
  exec xvfb-run -a -s "-screen 0 2560x1440x24" "$0" "$@"
fi

work=$(mktemp -d)
keysim_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$keysim_pid" ] && kill "$keysim_pid" 2>/dev/null
  # A program stuck in a call to an X server that went away would hold the test until its
  # time-out: it gets five seconds, then it is killed.
  alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
  for _ in $(seq 25); do
    alive "$program_pid" || alive "$keysim_pid" || break
    sleep 0.2
  done
  for pid in $program_pid $keysim_pid; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots" "$work/appdata"
export XDG_DATA_HOME="$work/appdata"
log="$XDG_DATA_HOME/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log"

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || { echo "timed out waiting for: $1"; return 1; }
    sleep 0.2
  done
}
shoot() { import -window "$window" "$shots/$1.png"; }

"$keysim" > "$work/keysim.out" &
keysim_pid=$!
wait_for 'grep -q VUROVA2_DEV_ROOT "$work/keysim.out"' 10
eval "$(grep '^export ' "$work/keysim.out")"

"$program" > "$work/program.out" 2>&1 &
program_pid=$!
wait_for 'xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" >/dev/null' 20
window=$(xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
shoot 1-start
# Controls are placed in dialog units: the window is 451 x 99 of them.
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { echo "$(( ($1 * WIDTH) / 451 )) $(( ($2 * HEIGHT) / 99 ))"; }
wait_for 'grep -q "Key is currently running" "$log" 2>/dev/null' 30
sleep 1  # the dialog's 500 ms timer shows the key
shoot 2-key-found

# "Start Update" is 51 x 14 units at 25,61.
xdotool mousemove --window "$window" $(at 50 68) click 1
wait_for 'grep -q "Firmware update completed" "$log"' 60
sleep 1
shoot 3-update-completed

# The About box from the system menu: Alt+Space, then the fourth enabled item. A loaded machine
# may still be opening the menu when the keys come: then close it and try again.
about_shown() { xdotool search --name "^About VARovu Viz 2.0 Ididur Idudari$" >/dev/null 2>&1; }
for attempt in 1 2 3 4 5; do
  xdotool mousemove --window "$window" $(at 400 70)
  xdotool key alt+space
  sleep $attempt
  xdotool key Down Down Down Down Return
  wait_for about_shown 5 && break
  xdotool key Escape
done
about_shown
about=$(xdotool search --name "^About VARovu Viz 2.0 Ididur Idudari$" | head -1)
import -window "$about" "$shots/4-about.png"
xdotool key Return
wait_for '! xdotool search --name "^About VARovu Viz 2.0 Ididur Idudari$" >/dev/null' 10

# Exit (50 x 14 units at 392,77), with the mouse.
xdotool mousemove --window "$window" $(at 417 84) click 1
wait_for '! kill -0 $program_pid 2>/dev/null' 15
wait "$program_pid" && code=0 || code=$?
program_pid=""
echo "program ended with $code"
[ "$code" = 0 ] || { cat "$work/program.out"; exit 1; }
grep -q "Program started - " "$log"

# Again at 200 %, with a platform list that names Wayland first on a desktop that has only X:
# Qt moves on to X, so the window must open there. The pictures are drawn for the scale.
probed() { grep -c "Key is currently running" "$log" 2>/dev/null || true; }
before=$(probed)
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM="wayland;xcb" QT_SCALE_FACTOR=2 "$program" >"$work/program-200.out" 2>&1 &
program_pid=$!
wait_for 'xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" >/dev/null || ! kill -0 $program_pid 2>/dev/null' 20
kill -0 $program_pid 2>/dev/null || { echo "the program did not open its window:"; cat "$work/program-200.out"; exit 1; }
window=$(xdotool search --name "^VARovu Viz 2.0 Ididur Idudari V" | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for '[ "$(probed)" -gt "$before" ]' 30
sleep 1
shoot 5-scale-200
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove --window "$window" $(at 417 84) click 1
wait_for '! kill -0 $program_pid 2>/dev/null' 15
wait "$program_pid" && code=0 || code=$?
program_pid=""
echo "program at 200 % ended with $code"
[ "$code" = 0 ] || { cat "$work/program-200.out"; exit 1; }
echo "screenshots in $shots"
