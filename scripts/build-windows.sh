#!/usr/bin/env bash
# Cross-builds the Windows programs and the MSI into build-windows/ (mingw-w64, static; wixl),
# signs them (scripts/sign-windows.sh: a real certificate from the environment, else a throwaway
# test one) and runs their tests under Wine: the Win32 behaviour tests against Wine's
# implementation and the MSI's tables (ctest in build-windows/), the console program against
# simulated keys (the Linux vurova2-keysim, built in build/), the window (an update, at 100 % and
# at 150 %; a key that stops answering and its message box; the session's end refused while the
# key is written), then the MSI and the maintenance switches, each scenario in a prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF
cmake --build build-windows
# The programs and the driver package's catalog are signed before the MSI packs them; the MSI is
# then made again and signed too.
programs=(build-windows/vurova2-console.exe)
[ ! -f build-windows/vurova2.exe ] || programs+=(build-windows/vurova2.exe)
scripts/sign-windows.sh "${programs[@]}" build-windows/INF/VURova2/DUDido2Divuv.cat
cmake --build build-windows
scripts/sign-windows.sh build-windows/vurova2.msi
ls -l "${programs[@]}" build-windows/vurova2.msi
status=0
ctest --test-dir build-windows --output-on-failure -j 2 || status=1
# The simulated key runs on Linux: the host build provides it.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF
cmake --build build --target vurova2-keysim
for scenario in update silent two offbus noport nobox powercycle all; do
  echo "=== Wine, console: $scenario"
  scripts/wine-e2e.sh build-windows build/keysim/tool/vurova2-keysim "build-windows/wine-e2e/$scenario" "$scenario" ||
    status=1
done
echo "=== Wine, window"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window || status=1
echo "=== Wine, window at 150 % in German"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window-150 update 150 de ||
  status=1
echo "=== Wine, window in Japanese"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window-ja update 100 ja ||
  status=1
echo "=== Wine, window: the message box"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window-box box || status=1
echo "=== Wine, window: the session's end during an update"
scripts/wine-window.sh build-windows build/keysim/tool/vurova2-keysim build-windows/wine-window-shutdown shutdown ||
  status=1
for scenario in install driver uninstall upgrade; do
  echo "=== Wine, MSI: $scenario"
  scripts/wine-msi.sh build-windows "build-windows/wine-msi/$scenario" "$scenario" || status=1
done
exit $status
