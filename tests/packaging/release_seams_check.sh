#!/usr/bin/env bash
# The release command's check that a release obeys no test seam (scripts/check-release-seams.sh)
# must find every seam of a test build, which has them all: else it could pass a release that
# has them too.
#   release_seams_check.sh <source folder> <test build folder>
set -uo pipefail
source=$1
build=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$source/scripts/check-release-seams.sh" "$build" >"$out" 2>&1
code=$?
cat "$out"
failures=0
[ $code = 1 ] || { echo "FAILED: the check ended with $code, not 1"; failures=1; }
for seam in SYSFS_ROOT DEV_ROOT PROC_ROOT SYSTEM_DIR DRIVER_STORE UDEV_RULES_DIR UDEVADM ELEVATED XDG_OPEN OS_RELEASE; do
  grep -q "^COMPILED IN  VUROVA2_$seam:" "$out" || { echo "FAILED: VUROVA2_$seam not found in the programs"; failures=1; }
done
[ "$(grep -c '^OBEYED ' "$out")" = 4 ] || { echo "FAILED: not every run found its seam obeyed"; failures=1; }
exit $failures
