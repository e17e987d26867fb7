#!/usr/bin/env bash
# The release versions sort the program first and the firmware second, for dpkg
# (dpkg --compare-versions) and for the Windows installer (ProductVersion, three numbers compared
# one by one): a fix of the program alone installs over the release before it on both, and so does
# a newer firmware; versions the installer cannot hold are refused.
#   release_versions.sh <source folder>
set -uo pipefail
source=$1
command -v dpkg >/dev/null || { echo "skipped: no dpkg"; exit 77; }
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

versions() {  # program firmware [ON]: sets deb and msi, or returns 1
  local out
  out=$(cmake -DPROGRAM_VERSION="$1" -DFIRMWARE_VERSION="$2" -DTEST_IMAGE="${3:-OFF}" \
              -P "$source/cmake/ReleaseVersion.cmake" 2>&1) || return 1
  deb=$(sed -n 's/^deb=//p' <<<"$out")
  msi=$(sed -n 's/^msi=//p' <<<"$out")
}
msi_less() {  # a b: a's three numbers below b's, the first that differs deciding
  local -a a b
  IFS=. read -ra a <<<"$1"
  IFS=. read -ra b <<<"$2"
  for i in 0 1 2; do
    [ "${a[i]}" -lt "${b[i]}" ] && return 0
    [ "${a[i]}" -gt "${b[i]}" ] && return 1
  done
  return 1
}

# What a release is called.
versions 2.0 1.46 || fail "2.0 with firmware 1.46 is refused"
[ "$deb" = 2.0+fw1.46 ] && [ "$msi" = 2.0.8284 ] || fail "2.0 with firmware 1.46: .deb $deb, MSI $msi"
# A test build sorts below the release of the same versions for dpkg; the installer's three numbers
# have no room for the mark (a test build is never installed where releases go).
versions 2.0 1.46 ON
[ "$deb" = 2.0+fw1.46~test ] && [ "$msi" = 2.0.8284 ] || fail "a test build of 2.0 with 1.46: .deb $deb, MSI $msi"
dpkg --compare-versions "$deb" lt 2.0+fw1.46 || fail ".deb: the test build $deb does not sort below 2.0+fw1.46"

# Each pair: the earlier release, then one that must install over it ("program firmware [ON]").
# The releases named by the firmware alone (.deb 1.46, MSI 1.46.0) come before every one of these.
while IFS='|' read -r older newer why; do
  [ -n "$older" ] || continue
  if [ "$older" = firmware-named ]; then
    old_deb=1.46 old_msi=1.46.0
  else
    versions $older || { fail "$older is refused"; continue; }
    old_deb=$deb old_msi=$msi
  fi
  versions $newer || { fail "$newer is refused"; continue; }
  dpkg --compare-versions "$old_deb" lt "$deb" || fail ".deb: $deb does not sort above $old_deb ($why)"
  msi_less "$old_msi" "$msi" || fail "MSI: $msi does not sort above $old_msi ($why)"
  echo "ok: $old_deb < $deb, $old_msi < $msi ($why)"
done <<'EOF'
2.0 1.46|2.1 1.46|a fix of the program alone
2.9 1.46|2.10 1.46|the minor version counts as a number
2.255 1.46|3.0 1.46|the major version
2.0 1.46|2.0 1.47|a newer firmware in the same program
2.0 1.4095|2.0 2.0|the firmware's major version
2.0 1.46|2.0 1.46eng|an engineering image above its release
2.0 1.46eng|2.0 1.47|... and below the next
2.0 1.47|2.1 1.46|the program counts before the firmware
2.0 1.46|2.1 1.46 ON|... above the release before
firmware-named|2.0 1.46|the first release with a program version over the last one without
EOF

# What the installer's ProductVersion cannot hold (8, 8 and 16 bits) or two spellings of one version.
for bad in "256.0 1.46" "2.256 1.46" "2 1.46" "2.0.1 1.46" "2.01 1.46" "2.0 8.0" "2.0 1.4096" "2.0 1.46test"; do
  if versions $bad; then fail "$bad is accepted (.deb $deb, MSI $msi)"; else echo "ok: $bad is refused"; fi
done
versions 255.255 7.4095eng
[ "$msi" = 255.255.65535 ] || fail "the highest versions make MSI $msi, not 255.255.65535"

[ $failures = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
