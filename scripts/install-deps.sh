#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs; skips what is already present.
#   scripts/install-deps.sh [headless] [test] [bench] [windows] [release] [dev]
# Without arguments: what building and running the programs needs (and making the .deb).
#   headless  running the window in a virtual X server and saving screenshots
#             (scripts/run.sh without a display)
#   test      the test suite (scripts/test.sh): GoogleTest, clang for the fuzz targets, Qt's
#             platform interface (the screen-reader tests turn accessibility on), the headless
#             tools for the Xvfb smoke test, weston with Qt's Wayland platform for the Wayland
#             one, Debian's checkers of the package, and a private D-Bus with logind's interface
#             (python3-dbusmock) for the tests of the update's sleep hold; dbus-x11 and
#             at-spi2-core make the session bus and the accessibility bridge a desktop has;
#             fonts-ipafont-gothic draws the Japanese window (the .deb recommends fonts-noto-cjk)
#   bench     the benchmarks (bench/): Google Benchmark, the headless tools, and the peers
#             bench_discovery.sh measures discovery beside (libserialport, pyserial)
#   windows   the Windows cross build and its tests under Wine (scripts/build-windows.sh)
#   release   what scripts/release.sh needs: git, the Windows cross build and its signing, and
#             lintian for the .deb
#   dev       what a developer's commit needs beyond the tests: clang-format (14, as .clang-format
#             states it), and rsvg-convert and ImageMagick to render the artwork anew
#             (resources/art/render.sh)
# Installing needs root: apt-get runs through sudo when this is not run as root. Nothing is
# asked for when everything is present already.
set -euo pipefail
# Qt 6 draws the windows (and their pictures from SVG); "Arial" is served by Liberation Sans;
# build-essential brings dpkg-dev, which CPack uses to find the .deb's library dependencies;
# the console's options are declared with CLI11 (libcli11-dev, header-only, also for the cross build);
# sd-bus (libsystemd-dev) asks logind to hold off sleep and shutdown while the key is written;
# the translations are gathered and compiled with gettext's tools and python3, and Qt's own texts
# come from qt6-translations-l10n.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev fonts-liberation nlohmann-json3-dev
          libcli11-dev libsystemd-dev gettext python3 qt6-translations-l10n)
headless=(xvfb xauth xdotool imagemagick)
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest bc python3 gettext wixl msitools
         osslsigncode openssl "${headless[@]}")
for group in "$@"; do
  case "$group" in
    headless) packages+=("${headless[@]}") ;;
    test) packages+=(googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev file qt6-base-private-dev
                     weston qt6-wayland lintian appstream desktop-file-utils man-db python3-dbusmock dbus
                     dbus-x11 at-spi2-core fonts-ipafont-gothic "${headless[@]}") ;;
    bench) packages+=(libbenchmark-dev libserialport-dev pkg-config python3 python3-serial "${headless[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    # The cross build's configure step needs Wine and GoogleTest too (its tests are part of it).
    release) packages+=(git lintian "${windows[@]}") ;;
    dev) packages+=(clang-format librsvg2-bin imagemagick) ;;
    *) echo "install-deps.sh: unknown group $group (headless, test, bench, windows, release, dev)" >&2; exit 64 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
# Listed once each, in order.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root, or install sudo." >&2; exit 1; }
  echo "Installing ${missing[*]} needs root: asking sudo."
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
