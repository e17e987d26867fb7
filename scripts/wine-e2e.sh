#!/usr/bin/env bash
# End to end under Wine, without a window: simulated keys (the Linux vurova2-keysim) on
# pseudo-terminals, entered into a Wine prefix's device database and dosdevices as a Windows
# host would show them, and vurova2-console.exe finding and updating them.
#   wine-e2e.sh WINDOWS_BUILD KEYSIM WORK SCENARIO
# SCENARIO: update (one key, the whole update), silent (a port whose key never answers), two
# (two keys: no update), offbus (a key that leaves the bus when it restarts although its
# bootloader says it stays: it vanishes under the program, whose update then fails; the key's
# entry and COM port go and come back as on Windows), noport (a key listed on a COM port that
# cannot be opened: told in Windows' own words), nobox (a key that answers its probe but not the
# update's version query, with a display present: the worker's "Cannot talk to key" becomes a
# notice line and the run ends by itself; no window is ever shown), powercycle (an update to the
# sniffer firmware, run as a service or scheduler runs it: no console, output to a file, a
# display present; the "Power cycle necessary" box is a notice too), all (two keys on COM7 and
# COM8: --list shows both, --all updates both side by side, one child console per key). WORK
# holds the scenario's prefix and files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
windows_build="$1"; keysim="$2"; work="$3"; scenario="$4"
source "$here/wine-prefix.sh"
# No cross build (scripts/build-windows.sh makes one) or no Wine: nothing to run here.
if [ ! -x "$windows_build/vurova2-console.exe" ] || ! command -v wine >/dev/null; then
  echo "skipped: no vurova2-console.exe in $windows_build or no wine"
  exit 77
fi
mkdir -p "$work"
work="$(cd "$work" && pwd)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_prefix_stop
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
wine_prefix_start "$work/prefix"
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*

# A terminal nobody answers on: the key is listed and its port opens, but it never replies.
plug_silent_port() {
  local com="$1"
  python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
while True: time.sleep(3600)' >"$work/silent.out" &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/silent.out" ] && break; sleep 0.1; done
  ln -sfn "$(cat "$work/silent.out")" "$WINEPREFIX/dosdevices/${com,,}"
  wine "$windows_build/windows/vurova2-winekey.exe" add SILENT01 "$com"
}

expect_line() {
  grep -qF -- "$1" "$work/console.out" || { echo "missing: $1"; fail=1; }
}

run_console() {
  set +e
  wine "$windows_build/vurova2-console.exe" "$@" >"$work/console.out" 2>&1
  code=$?
  set -e
  tr -d '\r' <"$work/console.out" >"$work/console.txt" && mv "$work/console.txt" "$work/console.out"
  cat "$work/console.out"
}

# A display of the run's own, where a box would show if the program raised one.
start_display() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "skipped: no Xvfb or xdotool"; exit 77; }
  Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

# Runs the console (the arguments are the whole command) while watching the display for a
# window with one of the box captions; the run must end by itself within 90 s.
run_watching_for_boxes() {
  local captions="$1"; shift
  set +e
  timeout 90 "$@" &
  local run=$!
  seen=""
  while kill -0 "$run" 2>/dev/null; do
    # Every top-level window, shown or not: a box that is still being made counts too.
    seen="$seen$(xdotool search --name "$captions" 2>/dev/null | head -1)"
    sleep 0.2
  done
  wait "$run"
  code=$?
  set -e
  [ -z "$seen" ] || { echo "a window was shown: $(xdotool getwindowname "${seen%%[^0-9]*}" 2>/dev/null)"; fail=1; }
  [ "$code" != 124 ] || { echo "the console did not end by itself within 90 s"; fail=1; }
}

fail=0
case "$scenario" in
  update)
    wine_plug_key SIM0001 COM7
    start=$(date +%s.%N)
    run_console --wait 30
    echo "whole run under Wine: $(echo "$(date +%s.%N) - $start" | bc) s"
    [ "$code" = 0 ] || { echo "exit code $code, expected 0"; fail=1; }
    expect_line "REDere Zud 2.0 found on COM 7"
    expect_line "RUV Ivure Raravazo version 1.44"
    expect_line "In bootloader - about to write to flash memory"
    expect_line "Update completed!!"
    # The key reports the new version only after it took the whole image.
    expect_line "App ver. 0x102E"
    expect_line "RUV Ivure Raravazo version 1.46"
    ;;
  silent)
    plug_silent_port COM7
    run_console --wait 8
    [ "$code" = 4 ] || { echo "exit code $code, expected 4"; fail=1; }
    expect_line "The key on COM 7"
    expect_line "does not answer"
    if grep -qF "Update completed!!" "$work/console.out"; then echo "a silent key was called updated"; fail=1; fi
    ;;
  two)
    wine_plug_key SIM0001 COM7
    wine_plug_key SIM0002 COM8
    run_console --wait 5
    [ "$code" = 2 ] || { echo "exit code $code, expected 2"; fail=1; }
    expect_line "No single VUDire Key was connected within 5 seconds."
    if grep -qF "Upgrading key" "$work/console.out"; then echo "an update started with two keys"; fail=1; fi
    ;;
  offbus)
    wine_plug_key SIM0001 COM7 --reenumerate always
    run_console --wait 30
    [ "$code" = 1 ] || { echo "exit code $code, expected 1"; fail=1; }
    expect_line "Waiting for key to reboot into bootloader"
    expect_line "Update failed - Couldn't start update engine..."
    if grep -qF "Update completed!!" "$work/console.out"; then echo "a vanished key was called updated"; fail=1; fi
    grep -q "SIM0001 gone" "$work/follow-SIM0001.log" && grep -q "SIM0001 back" "$work/follow-SIM0001.log" ||
      { echo "the key's entry did not go and come back:"; cat "$work/follow-SIM0001.log"; fail=1; }
    ;;
  noport)
    wine "$windows_build/windows/vurova2-winekey.exe" add SIM0404 COM7
    run_console --wait 6
    [ "$code" = 4 ] || { echo "exit code $code, expected 4"; fail=1; }
    # The system's own words: Wine 8's for error 2 (Windows says "The system cannot find the file
    # specified").
    expect_line "COM 7 cannot be opened: File not found (error 2)"
    ;;
  nobox)
    start_display
    # The probe's query is the key's first 'v', the update's the second.
    wine_plug_key SIM0001 COM7 --no-answer v --nth v:2
    run_watching_for_boxes "^(Cannot talk to key|Keep the key plugged in)$" \
      sh -c "wine '$windows_build/vurova2-console.exe' --json --wait 30 >'$work/console.json' 2>'$work/console.err'"
    tr -d '\r' <"$work/console.err" >"$work/console.out"
    cat "$work/console.out" "$work/console.json"
    [ "$code" = 1 ] || { echo "exit code $code, expected 1"; fail=1; }
    expect_line "Cannot talk to key: Cannot talk to key for update. Please click OK, then re-insert key and try again"
    grep -qF '"event":"notice"' "$work/console.json" || { echo "no notice object"; fail=1; }
    grep -qF '"kind":"no_answer"' "$work/console.json" || { echo "no failed object"; fail=1; }
    ;;
  powercycle)
    start_display
    wine_plug_key SIM0001 COM7 --type-after-flash 2
    run_watching_for_boxes "^Power cycle necessary$" \
      wine "$windows_build/windows/vurova2-winelook.exe" detached "$(winepath -w "$work/detached.out")" \
      "$(winepath -w "$windows_build/vurova2-console.exe")" --wait 30
    tr -d '\r' <"$work/detached.out" >"$work/console.out"
    cat "$work/console.out"
    [ "$code" = 0 ] || { echo "exit code $code, expected 0"; fail=1; }
    expect_line "Power cycle necessary: Key was updated to sniffer firmware. Please power cycle the radio"
    expect_line "Update completed!!"
    ;;
  all)
    wine_plug_key SIM0001 COM7
    wine_plug_key SIM0002 COM8
    run_console --list --wait 10
    [ "$code" = 0 ] || { echo "--list: exit code $code, expected 0"; fail=1; }
    expect_line "COM 7  SIM0001"
    expect_line "COM 8  SIM0002"
    start=$(date +%s.%N)
    run_console --all --wait 30
    echo "both keys under Wine: $(echo "$(date +%s.%N) - $start" | bc) s"
    [ "$code" = 0 ] || { echo "--all: exit code $code, expected 0"; fail=1; }
    for serial in SIM0001 SIM0002; do
      expect_line "$serial: Update completed!!"
      grep -qE "^$serial +[78]  updated +1\.44 +1\.46 " "$work/console.out" || { echo "no summary row for $serial"; fail=1; }
    done
    expect_line "2 keys: 2 updated or up to date, 0 not"
    ;;
  *) echo "unknown scenario $scenario"; exit 64 ;;
esac
exit $fail
