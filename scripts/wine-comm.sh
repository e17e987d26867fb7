#!/usr/bin/env bash
# Runs the comm tests of a Windows test program under Wine on COM9, a pseudo-terminal whose
# other end echoes what it receives, linked into the prefix's dosdevices.
#   wine-comm.sh PREFIX PROGRAM.exe [GTEST_FILTER]   (default: every CommPort test)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$1"; program="$2"; filter="${3:-CommPort.*}"
work="$(mktemp -d)"
python3 -c '
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
while True:
    data = os.read(master, 4096)
    if not data: break
    os.write(master, data)' >"$work/peer" &
peer=$!
trap 'kill $peer 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/peer" ] && break; sleep 0.1; done
# The prefix may not be booted yet: the emulator boots it on the first run.
"$here/wine-run.sh" "$prefix" "$program" --gtest_list_tests >/dev/null
ln -sfn "$(cat "$work/peer")" "$prefix/dosdevices/com9"
VUROVA2_TEST_COM=COM9 "$here/wine-run.sh" "$prefix" "$program" --gtest_filter="$filter"
