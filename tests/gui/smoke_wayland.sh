#!/usr/bin/env bash
# The real program on Wayland: a headless weston compositor, the simulated key, and the window
# must come up there (its title set and a drawn buffer handed to the compositor) and show the key.
#   smoke_wayland.sh <vurova2> <vurova2-keysim>
# Skipped (77) when weston or Qt's Wayland platform is not installed.
set -euo pipefail
program=$1
keysim=$2
command -v weston >/dev/null || { echo "skipped: weston is not installed"; exit 77; }
plugins=$(dirname "$(find /usr/lib -path '*qt6/plugins/platforms/libqwayland-generic.so' -print -quit 2>/dev/null)")
[ "$plugins" != . ] || { echo "skipped: Qt's Wayland platform (qt6-wayland) is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for _ in $(seq 25); do
    alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 1 ] || break
    sleep 0.2
  done
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wait_for() {  # condition, seconds
  local deadline=$((SECONDS + $2))
  until eval "$1"; do
    [ $SECONDS -lt $deadline ] || { echo "timed out waiting for: $1"; return 1; }
    sleep 0.2
  done
}

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=vurova2-smoke
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --shell=desktop-shell.so \
  >"$work/weston.out" 2>&1 &
pids+=($!)
wait_for '[ -S "$XDG_RUNTIME_DIR/$socket" ]' 20 || { cat "$work/weston.out"; exit 1; }

mkdir -p "$work/appdata"
export XDG_DATA_HOME="$work/appdata"
log="$XDG_DATA_HOME/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log"
"$keysim" >"$work/keysim.out" &
pids+=($!)
wait_for 'grep -q VUROVA2_DEV_ROOT "$work/keysim.out"' 10
eval "$(grep '^export ' "$work/keysim.out")"

# The client's side of the protocol shows the window as the compositor got it.
env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" WAYLAND_DEBUG=client "$program" \
  >"$work/program.out" 2>"$work/wayland.log" &
program_pid=$!
pids+=($program_pid)
opened() {
  grep -q 'xdg_toplevel@[0-9]*\.set_title("VARovu Viz 2.0 Ididur Idudari V' "$work/wayland.log" &&
    grep -q 'xdg_surface@[0-9]*\.configure(' "$work/wayland.log" &&
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/wayland.log"
}
wait_for 'opened || ! kill -0 $program_pid 2>/dev/null' 30
kill -0 $program_pid 2>/dev/null || { echo "the program ended:"; cat "$work/program.out"; grep -v '^\[' "$work/wayland.log"; exit 1; }
wait_for 'grep -q "Key is currently running" "$log" 2>/dev/null' 30
kill -0 $program_pid 2>/dev/null || { echo "the program ended:"; cat "$work/program.out"; exit 1; }
echo "the window opened on Wayland and the key was found"
