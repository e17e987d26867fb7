#!/usr/bin/env bash
# The windowless front end end to end against the simulated key: which keys it updates, which it
# only shows, and its exit codes.
#   console_runs.sh <vurova2-console> <vurova2-keysim>
set -euo pipefail
console=$1
keysim=$2
work=$(mktemp -d)
keysim_pid=""
cleanup() {
  [ -n "$keysim_pid" ] && kill "$keysim_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

# run <name> "<keysim arguments>" "<console arguments>" <expected exit> <text expected in the output>
run() {
  local name=$1 simArgs=$2 consoleArgs=$3 expected=$4 text=$5
  rm -rf "$work/appdata" "$work/keysim.out"
  # shellcheck disable=SC2086
  "$keysim" $simArgs >"$work/keysim.out" &
  keysim_pid=$!
  local deadline=$((SECONDS + 10))
  until grep -q VUROVA2_DEV_ROOT "$work/keysim.out" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL $name: the simulated key did not start"; failures=$((failures + 1)); return; }
    sleep 0.1
  done
  local status=0
  # The data folder does not exist yet: the program makes it.
  # shellcheck disable=SC2086
  (eval "$(grep '^export ' "$work/keysim.out")"; XDG_DATA_HOME="$work/appdata/new" timeout 120 "$console" $consoleArgs) \
    >"$work/out" 2>&1 || status=$?
  kill "$keysim_pid" 2>/dev/null; wait "$keysim_pid" 2>/dev/null || true; keysim_pid=""
  local log="$work/appdata/new/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log"
  if [ "$status" != "$expected" ] || ! grep -qF -- "$text" "$work/out" || ! grep -q "Program started" "$log" ||
     ! grep -q "COM [0-9]* is /" "$log"; then
    echo "FAIL $name: exit $status (expected $expected), expected text: $text"
    cat "$work/out"
    [ -f "$log" ] && cat "$log"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

run "an older key is updated" "" "--wait 30" 0 "Update completed!!"
run "a key left in its bootloader is repaired" "--in-bootloader" "--wait 30" 0 "Update completed!!"
run "the repair is offered" "--in-bootloader" "--wait 30 --no-update" 0 "The key is in its bootloader: an earlier update did not finish."
run "a key of another type is not touched" "--type 2" "--wait 30" 3 "cannot be updated.  Please contact Tech Support."
# The simulated key's fault options, as a developer plays them by hand.
run "garbage before every reply is survived" "--garbage zz --garbage hello" "--wait 30" 0 "Update completed!!"
run "split replies are survived" "--split --nth v:1 --nth v:2" "--wait 30" 0 "Update completed!!"
run "only the aimed command goes unanswered" "--no-answer v --nth v:1" "--wait 30" 0 "Update completed!!"
run "a key that never answers is not usable" "--no-answer v" "--wait 6" 4 "The key could not be used within 6 seconds."
run "a refused flash write says to keep the key plugged in" "--refuse p" "--wait 30" 1 \
  "Do not unplug it: run vurova2-console again to repair it."

help=$("$keysim" --help) || { echo "FAIL vurova2-keysim --help exits non-zero"; failures=$((failures + 1)); }
for text in 'eval "$(' vurova2-console --no-answer --refuse --garbage --split --slow --vanish-on \
  --vanish-during-flash --never-enter-bootloader --stay-away-after --not-updated --nth; do
  grep -qF -- "$text" <<<"$help" || { echo "FAIL vurova2-keysim --help does not say $text"; failures=$((failures + 1)); }
done
for bad in "--slow p" "--slow p:x" "--nth p:0" "--not-updated maybe"; do
  status=0
  # shellcheck disable=SC2086
  "$keysim" $bad >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || { echo "FAIL vurova2-keysim $bad: exit $status, not 2"; failures=$((failures + 1)); }
done
exit $((failures > 0))
