#!/usr/bin/env bash
# The package's changelog is made from the program's changes: each release an entry of its own,
# versioned and dated as its package was, the firmware it carries named first; the changes file
# is refused while its newest entry is not of the program's version, or out of order.
#   changelog_from_changes.sh <source folder>
set -uo pipefail
source=$1
command -v dpkg-parsechangelog >/dev/null || { echo "skipped: no dpkg-parsechangelog (dpkg-dev)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # description, condition
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
make_changelog() {  # program version, changes text; the test image, released on 2027-03-01
  printf '%s' "$2" >"$work/changes"
  rm -f "$work/changelog"
  cmake -DCHANGES="$work/changes" -DOUTPUT="$work/changelog" -DPROGRAM_VERSION="$1" -DFIRMWARE_VERSION=1.46 \
        -DTEST_IMAGE=ON -DRELEASE_DATE=2027-03-01 -P "$source/packaging/changelog.cmake" >"$work/out" 2>&1
}
field() {  # entry offset, field
  dpkg-parsechangelog -l "$work/changelog" --offset "$1" --count 1 -S "$2"
}

history='# A comment
2.1
  * Fixed [the] wait; and "quoted".
    Continued.

2.0 firmware 1.45 2027-01-10
  * First.
'
make_changelog 2.1 "$history"
check "a changes file of two releases is taken" '[ -s "$work/changelog" ] || { cat "$work/out"; false; }'
check "the release being made has the package's version and the release day" \
  '[ "$(field 0 Version)" = 2.1+fw1.46~test ] && [ "$(field 0 Date)" = "Mon, 01 Mar 2027 12:00:00 +0000" ]'
check "... its firmware first, then its changes as written" \
  '[ "$(field 0 Changes | tail -n +4)" = "$(printf "  * Firmware 1.46 for the REDere Zud 2.0 key, built into the program.\n  * Fixed [the] wait; and \"quoted\".\n    Continued.")" ] ||
   { field 0 Changes; false; }'
check "the release before keeps its own version, firmware and day" \
  '[ "$(field 1 Version)" = 2.0+fw1.45 ] && [ "$(field 1 Date)" = "Sun, 10 Jan 2027 12:00:00 +0000" ] &&
   field 1 Changes | grep -q "Firmware 1.45 for the REDere Zud 2.0 key" && field 1 Changes | grep -q "First\."'

refused() {  # description, text the refusal holds, program version, changes text
  make_changelog "$3" "$4"
  expected=$2
  # CMake wraps its messages: the text is looked for with the lines joined.
  check "$1" '[ ! -e "$work/changelog" ] && tr -s " \n" "  " <"$work/out" | grep -qF -- "$expected" ||
              { cat "$work/out"; false; }'
}
refused "a program version without its entry is refused" "write the changes of 2.2 first" 2.2 "$history"
refused "an older release above a newer one is refused" "the newest entry goes first" 2.1 \
  "$(printf '2.1\n  * a\n1.9 firmware 1.44 2026-12-01\n  * b\n2.0 firmware 1.45 2027-01-10\n  * c\n')"
refused "a release made after the one above it is refused" "after the release above it" 2.1 \
  "$(printf '2.1\n  * a\n2.0 firmware 1.45 2027-04-10\n  * b\n')"
refused "an entry without changes is refused" "names no change" 2.1 \
  "$(printf '2.1\n2.0 firmware 1.45 2027-01-10\n  * b\n')"
refused "a release made without its firmware and day is refused" "<program version> firmware" 2.1 \
  "$(printf '2.1\n  * a\n2.0\n  * b\n')"

[ $failures = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
