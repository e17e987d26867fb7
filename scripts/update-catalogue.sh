#!/usr/bin/env bash
# Gathers every text a person reads into po/vurova2.pot and merges it into each language's .po,
# so translators see new texts (empty) and changed ones (fuzzy). Run after changing such a text.
#   scripts/update-catalogue.sh
# The sources are read after the preprocessor, with N_ kept as a mark, so that a text built from
# macros ("... run " INSTALL_DRIVER " once") is gathered whole, as the program has it.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The marks: N_ and NP_ where a text is written; the calls whose text arguments are shown.
keywords=(--keyword=N_ --keyword=NP_:1,2 --keyword=KeyLog:1 --keyword=KeyReport:3 --keyword=LogRunLine:1
          --keyword=LogRunLineFormat:1 --keyword=SetText:2 --keyword=AddListLine:2 --keyword=SetFailReason:1)
mapfile -t sources < <(git ls-files 'app/*.cpp' 'key/*.cpp' 'ui/*.cpp' 'platform/*.cpp' 'resources/*.cpp' \
                       'logging/*.cpp' 'discovery/*.cpp' | grep -v '_windows\.cpp$' | sort)
json_include=$(dirname "$(find /usr/include -maxdepth 2 -name json.hpp -path '*nlohmann*' | head -1)")/..
for source in "${sources[@]}"; do
  out="$work/${source//\//__}"
  # Comments kept for the translators' notes; N_ and NP_ stay marks; no line markers.
  g++ -std=c++20 -E -C -P -DVUROVA2_GATHERING_TEXTS -DKEY_USB_VID=0 -DKEY_USB_PID=0 -I. -I"$json_include" \
    "$source" -o "$out.cpp"
  # Only the source's own part: what follows the last line of its last header.
  printf '%s\n' "$out.cpp" >>"$work/list"
done
xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --no-location --no-wrap --sort-output \
  --package-name=vurova2 --msgid-bugs-address=support@quillonlabs.example --copyright-holder="Quillon Labs Ltd." \
  "${keywords[@]}" -f "$work/list" -o "$work/code.pot"
# The desktop entry's and the metainfo's texts.
xgettext --language=Desktop --no-wrap --sort-output -o "$work/desktop.pot" packaging/vurova2.desktop
cp packaging/metainfo/vurova2.metainfo.xml.in "$work/vurova2.metainfo.xml"
xgettext --no-wrap --sort-output -o "$work/metainfo.pot" "$work/vurova2.metainfo.xml"
sed -i 's/charset=CHARSET/charset=UTF-8/' "$work"/*.pot
msgcat --no-wrap --sort-output --use-first "$work/code.pot" "$work/desktop.pot" "$work/metainfo.pot" -o "$work/all.pot"
# Not texts to translate: a format with no words ("%s"), and the names of the product and its maker.
# (msggrep matches line by line: a text's own line breaks must not decide it.)
msggrep --no-wrap -K -E -e '[A-Za-z]{2,}' "$work/all.pot" -o "$work/worded.pot"
msggrep --no-wrap --invert-match -K -E -e '^VARovu Viz 2\.0 Ididur Idudari$' -e '^Quillon Labs$' "$work/worded.pot" \
  -o po/vurova2.pot
for po in po/*.po; do
  [ -e "$po" ] || continue
  msgmerge --quiet --update --backup=none --no-wrap --sort-output "$po" po/vurova2.pot
done
