#!/usr/bin/env bash
# The MSI and the maintenance switches under Wine, each scenario in a prefix of its own:
#   wine-msi.sh WINDOWS_BUILD WORK SCENARIO
# SCENARIO: install (msiexec /i puts the programs and the driver package under Program Files and
# an entry in the installed programs list; installing it again ends with msiexec's answer),
# driver ("/InstallDriver" of the installed program copies the package into the driver store; a
# second run takes the replace-only path), uninstall ("/u" with the product code removes the
# product through msiexec; "/u" with an unknown code leaves it, and msiexec itself answers
# 1605 for that code; "/u" with more than a code is refused with 64 and starts nothing), upgrade
# (each release replaces the one before it in place: the MSI over the last one named by its
# firmware alone, then a fix of the program with the same firmware over the MSI; the MSI over
# the fix is refused). The switches run through the installed vurova2.exe.
# Every wait is bounded, so a hang fails the scenario instead of the run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
windows_build="$(cd "$1" 2>/dev/null && pwd || echo "$1")"; work="$2"; scenario="$3"
source "$here/wine-prefix.sh"
if [ ! -f "$windows_build/vurova2.msi" ] || [ ! -f "$windows_build/msi-facts.sh" ] || ! command -v wine >/dev/null; then
  echo "skipped: no vurova2.msi in $windows_build or no wine"
  exit 77
fi
source "$windows_build/msi-facts.sh"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
rm -rf "$work/prefix"
trap wine_prefix_stop EXIT
# Console programs and an installer without its dialogs need no display; a message box shown
# where none is expected would otherwise wait for a click.
unset DISPLAY WAYLAND_DISPLAY
wine_prefix_start "$work/prefix"
folder="$WINEPREFIX/drive_c/Program Files/$product"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Runs a Windows program with a bound; prints and returns its exit status (8 bits under Wine:
# 1605 shows as 69, 1603 as 67).
run() {
  local status=0
  timeout 120 wine "$@" || status=$?
  [ $status -ne 124 ] || fail "wine $* did not end within 120 s"
  echo "wine $*: exit $status" >&2
  echo $status
}
# The installer engine a switch started runs on after the program: wait for the prefix to idle.
settle() { timeout 60 wineserver -w || fail "the prefix's programs did not end within 60 s"; }
installed_codes() { wine reg query "$uninstall_key" 2>/dev/null | grep -o '{[0-9A-F-]*}' | sort || true; }
expect_installed() {
  [ -f "$folder/vurova2-console.exe" ] || fail "no vurova2-console.exe under Program Files"
  [ -f "$folder/INF/VURova2/DUDido2Divuv.inf" ] || fail "no driver package in INF\\VURova2 beside the programs"
  [ -f "$folder/INF/VURova2/DUDido2Divuv.cat" ] || fail "no catalog beside the driver package"
  if [ -f "$windows_build/vurova2.exe" ] && [ ! -f "$folder/vurova2.exe" ]; then fail "no vurova2.exe under Program Files"; fi
  [ "$(installed_codes)" = "$1" ] || fail "installed programs list: '$(installed_codes)', expected '$1'"
}
switch_program() { echo "$folder/vurova2.exe"; }

case "$scenario" in
  install)
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 0 ] || fail "msiexec /i did not succeed"
    expect_installed "$product_code"
    wine reg query "$uninstall_key\\$product_code" /v DisplayVersion | grep -q "$msi_version" ||
      fail "the installed programs list does not show version $msi_version"
    wine reg query "$uninstall_key\\$product_code" /v Publisher | grep -q "$manufacturer" ||
      fail "the installed programs list does not show $manufacturer"
    # Installed again: the engine repairs it in place and says so with success.
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 0 ] || fail "msiexec /i a second time did not succeed"
    expect_installed "$product_code"
    ;;
  driver)
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 0 ] || fail "msiexec /i did not succeed"
    program="$(switch_program)"
    out="$(timeout 120 wine "$program" /InstallDriver)" || fail "first /InstallDriver: exit $?"
    echo "$out"
    grep -q "is installed in the driver store" <<<"$out" || fail "first /InstallDriver did not install the package"
    store="$(grep -ril 'VID_1209&PID_0007' "$WINEPREFIX/drive_c/windows/inf" | head -1)"
    [ -n "$store" ] || fail "no copy of the package in the prefix's driver store"
    out="$(timeout 120 wine "$program" /InstallDriver)" || fail "second /InstallDriver: exit $?"
    echo "$out"
    grep -q "is replaced in the driver store" <<<"$out" || fail "second /InstallDriver did not take the replace-only path"
    ;;
  uninstall)
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 0 ] || fail "msiexec /i did not succeed"
    program="$(switch_program)"
    # An unknown product: the engine is started and ends; the product stays.
    unknown='{00000000-0000-0000-0000-000000000000}'
    [ "$(run "$program" /u "$unknown")" = 0 ] || fail "/u $unknown: the installer engine was not started"
    settle
    expect_installed "$product_code"
    [ "$(run msiexec /x "$unknown" /qn)" = 69 ] || fail "msiexec /x of an unknown product did not answer 1605"
    # More than a product code would reach msiexec as arguments of its own: refused, nothing started.
    [ "$(run "$program" /u "$product_code /l*v C:\\uninstall.log")" = 64 ] || fail "/u with more than a code was not refused with 64"
    settle
    expect_installed "$product_code"
    [ ! -e "$WINEPREFIX/drive_c/uninstall.log" ] || fail "/u with more than a code started msiexec"
    [ "$(run "$program" /u "$product_code")" = 0 ] || fail "/u $product_code: the installer engine was not started"
    settle
    [ ! -e "$folder/vurova2-console.exe" ] || fail "vurova2-console.exe is still installed after /u"
    [ ! -e "$folder/INF/VURova2/DUDido2Divuv.inf" ] || fail "the driver package is still installed after /u"
    [ -z "$(installed_codes)" ] || fail "the installed programs list still has $(installed_codes)"
    ;;
  upgrade)
    [ "$(run msiexec /i "$windows_build/vurova2-firmware-named.msi" /qn)" = 0 ] ||
      fail "msiexec /i of the release named by its firmware did not succeed"
    expect_installed "$firmware_named_product_code"
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 0 ] || fail "msiexec /i of the MSI over it did not succeed"
    expect_installed "$product_code"
    # The same firmware, the program's next version: one product again, the fix.
    [ "$(run msiexec /i "$windows_build/vurova2-fix.msi" /qn)" = 0 ] || fail "msiexec /i of the program's fix did not succeed"
    expect_installed "$fix_product_code"
    wine reg query "$uninstall_key\\$fix_product_code" /v DisplayVersion | grep -q "$fix_msi_version" ||
      fail "the installed programs list does not show the fix's version $fix_msi_version"
    # A downgrade is refused (1603) and leaves the newer one.
    [ "$(run msiexec /i "$windows_build/vurova2.msi" /qn)" = 67 ] || fail "the MSI over the fix was not refused"
    expect_installed "$fix_product_code"
    ;;
  *) echo "wine-msi.sh: unknown scenario $scenario" >&2; exit 64 ;;
esac
[ $failures -eq 0 ] && echo "PASS: $scenario" || { echo "$failures failure(s) in $scenario"; exit 1; }
