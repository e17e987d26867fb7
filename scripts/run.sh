#!/usr/bin/env bash
# Sets up the machine, builds the program and runs its main job: find the one key attached,
# show its versions and update it with the firmware built into the program.
#   scripts/run.sh                   with a display: the dialog, with a simulated key
#                                    (vurova2-keysim) standing in; press "Start Update".
#                                    Without one: vurova2-console updates the simulated key, then
#                                    a screenshot of the window after the update is saved.
#   scripts/run.sh --console         the windowless front end with the simulated key
#   scripts/run.sh --real            this machine's real /sys and /dev: only reads the real key's
#                                    versions
#   scripts/run.sh --real --update   ... and updates it (the dialog, or the console without a
#                                    display); KEY_FIRMWARE_IMAGE=<file> builds in that image,
#                                    and without a real one built in it refuses
# Other arguments go to the console front end (--no-update, --wait SECONDS).
set -euo pipefail
# A relative KEY_FIRMWARE_IMAGE names a file from where the script is run.
given_image=${KEY_FIRMWARE_IMAGE:+$(realpath -m "$KEY_FIRMWARE_IMAGE")}
cd "$(dirname "$0")/.."

real=0
update=0
console=0
args=()
for arg in "$@"; do
  case "$arg" in
    --real) real=1 ;;
    --update) update=1 ;;
    --console) console=1 ;;
    *) args+=("$arg") ;;
  esac
done
headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=1; fi

# Named every time, so an image chosen once does not stay in the build folder's cache.
test_image=$(realpath key/image/firmware.bin)
image=$(realpath "${given_image:-$test_image}")
# The generated test image is no firmware for a real key: it is never written to one, whatever
# its file is called. Said before anything is installed or built.
if [ "$real" = 1 ] && [ "$update" = 1 ] && cmp -s "$image" "$test_image"; then
  echo "Refusing to write the generated test image to a real key: build with its firmware," \
       "KEY_FIRMWARE_IMAGE=<file> scripts/run.sh --real --update" >&2
  exit 2
fi

if [ "$headless" = 1 ] && [ "$real" = 0 ] && [ "$console" = 0 ]; then
  scripts/install-deps.sh headless
else
  scripts/install-deps.sh
fi
# The demo finds the simulated key through the test seams, which a release leaves out.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUROVA2_BENCH=OFF -DVUROVA2_TESTS=OFF \
      -DVUROVA2_TEST_SEAMS=ON \
      -DKEY_FIRMWARE_IMAGE="$image" >/dev/null
cmake --build build-run --target vurova2 vurova2-console vurova2-keysim

if [ "$real" = 1 ]; then
  if [ "$update" = 0 ]; then
    echo "Reading the real key's versions only; add --update to write the firmware built in."
    exec build-run/vurova2-console --no-update "${args[@]}"
  fi
  if [ "$console" = 1 ] || [ "$headless" = 1 ]; then exec build-run/vurova2-console "${args[@]}"; fi
  exec build-run/vurova2
fi

# A simulated key: a key that runs firmware 1.44 and takes the built-in 1.46.
keysim_out=$(mktemp)
build-run/keysim/tool/vurova2-keysim > "$keysim_out" &
keysim_pid=$!
trap 'kill $keysim_pid 2>/dev/null; wait $keysim_pid 2>/dev/null; rm -f "$keysim_out"' EXIT
for _ in $(seq 1 100); do
  grep -q VUROVA2_DEV_ROOT "$keysim_out" && break
  sleep 0.1
done
cat "$keysim_out"
eval "$(grep '^export ' "$keysim_out")"
# Keep the demo's log apart from a real one.
export XDG_DATA_HOME="${XDG_DATA_HOME:-$PWD/build-run/appdata}"
mkdir -p "$XDG_DATA_HOME"
if [ "$console" = 1 ]; then
  build-run/vurova2-console --wait 30 "${args[@]}"
elif [ "$headless" = 1 ]; then
  echo "No display: the windowless front end vurova2-console updates the key, then the window is shown in Xvfb."
  build-run/vurova2-console --wait 30 "${args[@]}"
  picture="$PWD/build-run/screenshots/window-after-update.png"
  rm -f "$picture"
  scripts/window-screenshot.sh build-run/vurova2 "$picture"
  echo "Screenshot of the window after the update: $picture"
else
  build-run/vurova2
fi
