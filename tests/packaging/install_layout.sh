#!/usr/bin/env bash
# `cmake --install` into a temporary prefix lays out every file, and the installed program finds
# its driver package: "/InstallDriver" run from the installed bin/vurova2 writes the same device
# rule the installation put under lib/udev/rules.d.
#   install_layout.sh <build folder>
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

cmake --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || { cat "$work/install.out"; exit 1; }
expected=(
  bin/vurova2
  bin/vurova2-console
  lib/vurova2/vurova2
  lib/vurova2/INF/VURova2/DUDido2Divuv.inf
  lib/udev/rules.d/70-dudido2divuv.rules
  share/applications/vurova2.desktop
  share/icons/hicolor/16x16/apps/vurova2.png
  share/icons/hicolor/32x32/apps/vurova2.png
  share/icons/hicolor/scalable/apps/vurova2.svg
  share/doc/vurova2/changelog.gz
  share/doc/vurova2/copyright
  share/man/man1/vurova2.1.gz
  share/man/man1/vurova2-console.1.gz
  share/metainfo/example.quillonlabs.vurova2.metainfo.xml
)
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed"
check "exactly the expected files are installed" \
  '[ "$(printf "%s\n" "${expected[@]}" | sort)" = "$(cat "$work/installed")" ] || { diff <(printf "%s\n" "${expected[@]}" | sort) "$work/installed"; false; }'
check "bin/vurova2 is a relative link to the program beside its driver package" \
  '[ "$(readlink "$prefix/bin/vurova2")" = ../lib/vurova2/vurova2 ] && [ -x "$prefix/bin/vurova2" ]'
check "the programs are executable" '[ -x "$prefix/bin/vurova2-console" ] && [ -x "$prefix/lib/vurova2/vurova2" ]'
check "the desktop entry starts vurova2 with its icon" \
  'grep -qx "Exec=vurova2" "$prefix/share/applications/vurova2.desktop" &&
   grep -qx "Icon=vurova2" "$prefix/share/applications/vurova2.desktop" &&
   grep -qx "Name=VARovu Viz 2.0 Ididur Idudari" "$prefix/share/applications/vurova2.desktop"'
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" 'desktop-file-validate "$prefix/share/applications/vurova2.desktop"'
fi
check "the icons are PNG pictures of 16 and 32 pixels and an SVG" \
  'file "$prefix/share/icons/hicolor/16x16/apps/vurova2.png" | grep -q "16 x 16" &&
   file "$prefix/share/icons/hicolor/32x32/apps/vurova2.png" | grep -q "32 x 32" &&
   grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/vurova2.svg"'
check "the manual pages read as manual pages and name the switches, options and exit codes" \
  'man -l "$prefix/share/man/man1/vurova2.1.gz" 2>/dev/null | grep -q "/InstallDriver" &&
   man -l "$prefix/share/man/man1/vurova2-console.1.gz" 2>/dev/null | grep -q -- "--no-update" &&
   man -l "$prefix/share/man/man1/vurova2-console.1.gz" 2>/dev/null | grep -q "EXIT STATUS"'
metainfo="$prefix/share/metainfo/example.quillonlabs.vurova2.metainfo.xml"
check "the software-centre metadata launches the desktop entry and names the key's USB ids" \
  'grep -q "<launchable type=\"desktop-id\">vurova2.desktop</launchable>" "$metainfo" &&
   grep -q "<modalias>usb:v1209p0007\*</modalias>" "$metainfo"'
if command -v appstreamcli >/dev/null; then
  check "the software-centre metadata is valid" \
    'appstreamcli validate --no-net "$metainfo" >"$work/appstream.out" 2>&1 || { cat "$work/appstream.out"; false; }'
fi
check "the installed rule gives the key's port to the user and keeps ModemManager off it" \
  'grep -q "ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"0007\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"" \
     "$prefix/lib/udev/rules.d/70-dudido2divuv.rules"'

env -u DISPLAY -u WAYLAND_DISPLAY VUROVA2_DRIVER_STORE="$work/store" VUROVA2_UDEV_RULES_DIR="$work/rules" \
    VUROVA2_UDEVADM= VUROVA2_ELEVATED=1 "$prefix/bin/vurova2" /InstallDriver >"$work/driver.out" 2>&1
code=$?
check "the installed program's /InstallDriver finds its package and writes the installed rule" \
  '[ $code = 0 ] && cmp -s "$prefix/lib/vurova2/INF/VURova2/DUDido2Divuv.inf" "$work/store/DUDido2Divuv.inf" &&
   cmp -s "$prefix/lib/udev/rules.d/70-dudido2divuv.rules" "$work/rules/70-dudido2divuv.rules" || { cat "$work/driver.out"; false; }'
exit $((failures > 0))
