#!/usr/bin/env bash
# Takes the window's pictures in German and Japanese anew (docs/screenshot-de.png,
# docs/screenshot-ja.png): the window with a simulated key attached, in each language.
#   scripts/language-screenshots.sh <vurova2> <vurova2-keysim>
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
keysim=$2
work=$(mktemp -d)
keysim_pid=""
trap '[ -n "$keysim_pid" ] && kill "$keysim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
"$keysim" >"$work/keysim.out" &
keysim_pid=$!
for _ in $(seq 50); do grep -q VUROVA2_DEV_ROOT "$work/keysim.out" && break; sleep 0.2; done
eval "$(grep '^export ' "$work/keysim.out")"
export XDG_DATA_HOME="$work/data"
for language in de ja; do
  scripts/window-screenshot.sh "$program" "docs/screenshot-$language.png" --language "$language"
done
echo "Taken anew: docs/screenshot-de.png docs/screenshot-ja.png"
