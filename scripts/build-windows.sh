#!/usr/bin/env bash
# Cross-builds the Windows programs into build-windows/ (mingw-w64, static) and runs their tests
# under Wine: the Win32 behaviour tests against Wine's implementation (ctest in build-windows/,
# each test program in a prefix of its own), then the console program against simulated keys
# (the Linux vurova2-keysim, built in build/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF
cmake --build build-windows
ls -l build-windows/vurova2.exe build-windows/vurova2-console.exe
status=0
ctest --test-dir build-windows --output-on-failure -j 2 || status=1
# The simulated key runs on Linux: the host build provides it.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF
cmake --build build --target vurova2-keysim
for scenario in update silent two offbus noport; do
  echo "=== Wine, console: $scenario"
  scripts/wine-e2e.sh build-windows build/keysim/tool/vurova2-keysim "build-windows/wine-e2e/$scenario" "$scenario" ||
    status=1
done
echo "=== Wine, window"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window || status=1
exit $status
