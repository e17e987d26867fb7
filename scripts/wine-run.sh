#!/usr/bin/env bash
# The emulator of the cross build's test programs: runs a Windows program under Wine in the
# prefix given (booted on first use), quiet and without the Mono and Gecko prompts. Windows need
# an X display: without DISPLAY the prefix gets an Xvfb of its own, started on first use; its
# process id is PREFIX.xvfb-pid, for the run's clean-up to stop it.
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-prefix.sh"
prefix="$1"; shift
mkdir -p "$prefix"
# Test programs start in parallel: one boots the prefix, the others wait for it.
exec 9>"$prefix.lock"
flock 9
if [ -z "${DISPLAY:-}" ]; then
  if [ ! -s "$prefix.display" ] || ! kill -0 "$(cat "$prefix.xvfb-pid" 2>/dev/null)" 2>/dev/null; then
    rm -f "$prefix.display"
    Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$prefix.display" >/dev/null 2>&1 &
    echo $! >"$prefix.xvfb-pid"
    for _ in $(seq 100); do [ -s "$prefix.display" ] && break; sleep 0.05; done
  fi
  export DISPLAY=":$(cat "$prefix.display")"
fi
[ -f "$prefix/system.reg" ] || wine_prefix_start "$prefix"
flock -u 9
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
