#!/usr/bin/env bash
# Each broken translation is refused with its file and line named; a sound one is compiled.
#   refused_catalogues.sh PYTHON3 compile_catalogue.py
set -u
python=$1 compiler=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/t.pot" <<'POT'
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Update failed - %s"
msgstr ""

msgid "COM %d"
msgstr ""

msgid "The key on {port} does not answer"
msgstr ""

msgid "Start Update"
msgstr ""

msgid "%d key"
msgid_plural "%d keys"
msgstr[0] ""
msgstr[1] ""
POT
header='msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=(n != 1);\n"
'
failed=0
refuse() {  # name, entry, expected words in the refusal
  mkdir -p "$work/$1"
  printf '%s\n%s\n' "$header" "$2" >"$work/$1/de.po"
  if "$python" "$compiler" "$work/out.cpp" "$work/t.pot" "$work/$1/de.po" 2>"$work/err"; then
    echo "FAIL $1: compiled"; failed=1
  elif ! grep -q "$3" "$work/err" || ! grep -q "de.po:" "$work/err"; then
    echo "FAIL $1: said $(cat "$work/err")"; failed=1
  fi
}
refuse extra-directive $'msgid "Start Update"\nmsgstr "Start %s"' "directives"
refuse missing-directive $'msgid "Update failed - %s"\nmsgstr "Fehler"' "directives"
refuse other-kind $'msgid "COM %d"\nmsgstr "COM %s"' "directives"
refuse lone-percent $'msgid "Start Update"\nmsgstr "Starten zu 100 %"' "no printf directive"
refuse placeholder $'msgid "The key on {port} does not answer"\nmsgstr "Der Stick an {prot} antwortet nicht"' "directives"
refuse plural-directive $'msgid "%d key"\nmsgid_plural "%d keys"\nmsgstr[0] "%d Stick"\nmsgstr[1] "Sticks"' "directives"
refuse unknown-text $'msgid "Begin"\nmsgstr "Beginnen"' "template has no text"
mkdir -p "$work/wrong-plural"
printf 'msgid ""\nmsgstr "Plural-Forms: nplurals=1; plural=0;\\n"\n' >"$work/wrong-plural/de.po"
"$python" "$compiler" "$work/out.cpp" "$work/t.pot" "$work/wrong-plural/de.po" 2>/dev/null && { echo "FAIL wrong plural rule compiled"; failed=1; }
# A sound catalogue compiles, with its translation and the pseudo-language in the tables.
mkdir -p "$work/sound"
printf '%s\n%s\n' "$header" $'msgid "Update failed - %s"\nmsgstr "Aktualisierung fehlgeschlagen - %s"\n\nmsgid "%d key"\nmsgid_plural "%d keys"\nmsgstr[0] "%d Stick"\nmsgstr[1] "%d Sticks"' >"$work/sound/de.po"
if ! "$python" "$compiler" "$work/out.cpp" "$work/t.pot" "$work/sound/de.po"; then
  echo "FAIL sound catalogue refused"; failed=1
elif ! grep -q 'Aktualisierung fehlgeschlagen - %s' "$work/out.cpp" || ! grep -q '{"qps"' "$work/out.cpp"; then
  echo "FAIL sound catalogue's tables"; failed=1
fi
exit $failed
