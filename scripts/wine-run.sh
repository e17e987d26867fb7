#!/usr/bin/env bash
# The emulator of the cross build's test programs: runs a Windows program under Wine in the
# prefix given (booted on first use), quiet and without the Mono and Gecko prompts.
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/wine-prefix.sh"
prefix="$1"; shift
mkdir -p "$prefix"
# Test programs start in parallel: one boots the prefix, the others wait for it.
exec 9>"$prefix.lock"
flock 9
[ -f "$prefix/system.reg" ] || wine_prefix_start "$prefix"
flock -u 9
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
