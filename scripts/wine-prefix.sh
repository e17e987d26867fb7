# Sourced: a Wine prefix of this run's own under the folder given, booted once, and its server
# stopped again on exit (that prefix's only).
#   wine_prefix_start FOLDER
wine_prefix_start() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  # No Mono or Gecko install prompt: nothing here needs them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # The first boot writes the prefix (10-20 s); later runs find it booted.
  wineboot -i >/dev/null 2>&1
}

wine_prefix_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
}

# Starts a simulated key and links COM<n> to its device node in the key's own dev tree: that node
# is a link to the key's current terminal, which the key moves when it comes back after a
# restart, so the COM port follows it. Uses the caller's $work, $keysim, $windows_build and
# adds the processes it starts to its pids array.
#   wine_plug_key SERIAL COMn [KEYSIM OPTIONS...]
wine_plug_key() {
  local serial="$1" com="$2"; shift 2
  local out="$work/keysim-$serial.out"
  "$keysim" --serial "$serial" "$@" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q '^# key on' "$out" && break; sleep 0.1; done
  local dev tty
  dev="$(sed -n 's/^export VUROVA2_DEV_ROOT=//p' "$out")"
  tty="$(sed -n 's/^# key on \([^;]*\);.*/\1/p' "$out")"
  [ -n "$dev" ] && [ -n "$tty" ] || { echo "keysim did not start:"; cat "$out"; exit 1; }
  ln -sfn "$dev/$tty" "$WINEPREFIX/dosdevices/${com,,}"
  wine "$windows_build/windows/vurova2-winekey.exe" add "$serial" "$com"
  # While the key restarts off the bus, Windows lists it no more.
  wine "$windows_build/windows/vurova2-winekey.exe" follow "$serial" "$com" "Z:${dev//\//\\}\\$tty" \
    2>"$work/follow-$serial.log" &
  pids+=($!)
}
