#!/usr/bin/env bash
# The desktop entry and the software centre's metadata the package installs carry every language
# of po/LINGUAS: the menu's comment and keywords, the summary and description.
#   shipped_texts.sh PO_FOLDER DESKTOP_FILE METAINFO_FILE
set -u
po=$1 desktop=$2 metainfo=$3
failed=0
mapfile -t languages < <(grep -v '^#' "$po/LINGUAS" | grep .)
[ ${#languages[@]} -ge 4 ] || { echo "FAIL: LINGUAS names ${#languages[@]} languages"; failed=1; }
for language in "${languages[@]}"; do
  for key in Comment Keywords; do
    grep -q "^$key\[$language\]=." "$desktop" || { echo "FAIL: no $key[$language] in $desktop"; failed=1; }
  done
  for element in summary p caption; do
    grep -q "<$element xml:lang=\"$language\">" "$metainfo" ||
      { echo "FAIL: no <$element xml:lang=\"$language\"> in $metainfo"; failed=1; }
  done
done
# The names stay the product's and the maker's.
[ "$(grep -c '^Name' "$desktop")" = 1 ] || { echo "FAIL: the product's name was translated"; failed=1; }
grep -q '<name xml:lang=' "$metainfo" && { echo "FAIL: the product's name was translated"; failed=1; }
exit $failed
