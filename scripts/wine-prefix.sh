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
