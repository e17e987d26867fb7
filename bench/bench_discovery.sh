#!/usr/bin/env bash
# Discovery beside its peers: installs the peers (Debian's libserialport-dev, python3 and
# python3-serial), builds bench_discovery and the programs it starts in a release build, and
# runs it. Prints the figures; asserts nothing. Needs root for the package installs and for the
# generated tree (a private mount namespace); as another user the installs are skipped.
#   bench/bench_discovery.sh [build folder] [bench_discovery options]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-bench
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
packages=(libserialport-dev pkg-config python3 python3-serial)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
      { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
  else
    echo "not root: the peers ${missing[*]} are not installed and are left out" >&2
  fi
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVUROVA2_BENCH=ON >/dev/null
cmake --build "$build" --target bench_discovery vurova2 vurova2-console >/dev/null
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -r)"
exec "$build/bench/bench_discovery" "$@"
