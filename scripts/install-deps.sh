#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; skips what is already present.
set -euo pipefail
# Qt 6 draws the windows; "Arial" is served by Liberation Sans; Xvfb, xdotool and ImageMagick run
# the program in a real X server for the smoke test and its screenshots.
packages=(build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev qt6-base-dev fonts-liberation xvfb xauth xdotool
          imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
