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

# Starts an Xvfb that writes its display number to FILE, and exports DISPLAY once it has: a
# Wine session started without a usable display makes no windows, not even children of
# message-only windows, for as long as it lives, though its later processes have the display.
# The Xvfb's process id is XVFB_PID. The screen is 1024x768 unless SIZE says otherwise.
#   wine_xvfb_start FILE [SIZE]
wine_xvfb_start() {
  local file="$1" size="${2:-1024x768}"
  rm -f "$file"
  Xvfb -displayfd 8 -screen 0 "${size}x24" -nolisten tcp 8>"$file" >/dev/null 2>&1 &
  XVFB_PID=$!
  # A loaded machine may take seconds; a minute means it is not coming.
  for _ in $(seq 1200); do
    [ -s "$file" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$file" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    echo "Xvfb reported no display within a minute" >&2
    return 1
  fi
  export DISPLAY=":$(cat "$file")"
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
