#!/usr/bin/env bash
# Takes the pictures the README and the software-centre metadata show anew from the program as it
# is now, so they never fall behind the window. The Xvfb smoke test clicks an update through the
# real window against a simulated key and saves its screenshots; the progress picture is taken
# mid-update against a key whose restarts take long.
#   docs/screenshot.png           the window after an update
#   docs/screenshot-200.png       the same at 200 % (QT_SCALE_FACTOR=2)
#   docs/screenshot-progress.png  the window during an update, with its progress bar
# Usage: scripts/refresh-screenshots.sh [build folder, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh test
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF
cmake --build "$build"
rm -f "$build"/screenshots/3-update-completed.png "$build"/screenshots/5-scale-200.png
ctest --test-dir "$build" -R '^XvfbSmoke\.' --output-on-failure
cp "$build/screenshots/3-update-completed.png" docs/screenshot.png
cp "$build/screenshots/5-scale-200.png" docs/screenshot-200.png
scripts/progress-screenshot.sh "$build/vurova2" "$build/keysim/tool/vurova2-keysim" docs/screenshot-progress.png
echo "Taken anew: docs/screenshot.png docs/screenshot-200.png docs/screenshot-progress.png"
