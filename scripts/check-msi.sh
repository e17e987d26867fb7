#!/usr/bin/env bash
# Reads an MSI's own tables with msiinfo and checks what an installer engine and the installed
# programs list rely on: product code, version, manufacturer and upgrade code as built, the
# upgrade rules, both programs and the driver package where "/InstallDriver" looks, and the Start
# menu shortcuts when the window program is in it.
#   check-msi.sh MSI FACTS   (FACTS: msi-facts.sh written by the build)
set -euo pipefail
msi="$1"
source "$2"
failures=0
# msiinfo ends its lines with CR LF.
table() { msiinfo export "$msi" "$1" | tr -d '\r'; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
property() { table Property | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
[ "$(property ProductCode)" = "$product_code" ] || fail "ProductCode $(property ProductCode), expected $product_code"
[ "$(property ProductVersion)" = "$msi_version" ] || fail "ProductVersion $(property ProductVersion), expected $msi_version"
[ "$(property Manufacturer)" = "$manufacturer" ] || fail "Manufacturer $(property Manufacturer), expected $manufacturer"
[ "$(property UpgradeCode)" = "$upgrade_code" ] || fail "UpgradeCode $(property UpgradeCode), expected $upgrade_code"
[ "$(property ProductName)" = "$product" ] || fail "ProductName $(property ProductName), expected $product"
# The older versions are found for removal, a newer one stops a downgrade.
table Upgrade | grep -q "^$upgrade_code		$msi_version		1		WIX_UPGRADE_DETECTED" ||
  fail "no upgrade rule for versions below $msi_version"
table InstallExecuteSequence | grep -q '^RemoveExistingProducts' ||
  fail "the older product is never removed (no RemoveExistingProducts)"
files="$(table File)"
programs=(vurova2-console.exe)
[ -z "${window_program:-}" ] || programs+=(vurova2.exe)
for name in "${programs[@]}" DUDido2Divuv.inf DUDido2Divuv.cat; do
  grep -q "	$name	" <<<"$files" || fail "no $name in the File table"
done
table Directory | grep -q '^DRIVERDIR	INFDIR	VURova2$' || fail "the driver package is not in INF\\VURova2"
table Directory | grep -q '^INFDIR	INSTALLDIR	INF$' || fail "INF is not beside the programs"
if [ -n "${window_program:-}" ]; then
  shortcuts="$(table Shortcut)"
  grep -q '\[INSTALLDIR\]vurova2.exe	/u \[ProductCode\]' <<<"$shortcuts" || fail "no uninstall shortcut running vurova2.exe /u [ProductCode]"
  grep -q '^ProgramShortcut	' <<<"$shortcuts" || fail "no Start menu shortcut of the program"
fi
[ $failures -eq 0 ] && echo "PASS: $msi" || exit 1
