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
  # An earlier program's display counts while its Xvfb runs: the process id alone may be another
  # program's by now.
  xvfb_pid="$(cat "$prefix.xvfb-pid" 2>/dev/null || true)"
  if [ -s "$prefix.display" ] && [ -n "$xvfb_pid" ] && [ "$(cat "/proc/$xvfb_pid/comm" 2>/dev/null)" = Xvfb ]; then
    export DISPLAY=":$(cat "$prefix.display")"
  else
    wine_xvfb_start "$prefix.display"
    echo "$XVFB_PID" >"$prefix.xvfb-pid"
  fi
fi
[ -f "$prefix/system.reg" ] || wine_prefix_start "$prefix"
flock -u 9
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
