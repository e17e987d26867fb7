#!/usr/bin/env python3
"""Compiles the translation catalogue into C++ tables the programs carry.

  compile_catalogue.py OUTPUT.cpp TEMPLATE.pot LANG.po...

Each .po file names its language by its file name (de.po is "de"). The template's texts also
make the pseudo-language "qps": each text accented, 40 % longer and in brackets, so a text that
escaped the catalogue shows plain and a cut one loses its closing bracket.

Refuses (exit 1, naming the file and line) a translation whose printf directives differ from
its English text's, a translation of a text the template lacks, and malformed files. A fuzzy or
empty translation is left out: the program shows the English text.
"""
import math
import os
import re
import sys

# Words that stay as they are in every language: options, switches and program names.
KEPT_WORD = re.compile(r"--[a-z][a-z0-9-]*|/[A-Z][A-Za-z]+|vurova2(?:-console)?|Ctrl\+C")
PLACEHOLDER = re.compile(r"\{[a-z_]+\}")
DIRECTIVE = re.compile(r"%(?:(\d+)\$)?[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(hh|h|ll|l|z|j|t)?([diouxXcspfeEgG%])")

# Plural rule per language: the index of the form for a count n, as its Plural-Forms header says.
PLURAL_RULES = {
    "de": ("nplurals=2; plural=(n != 1);", 2),
    "es": ("nplurals=2; plural=(n != 1);", 2),
    "fr": ("nplurals=2; plural=(n > 1);", 2),
    "ja": ("nplurals=1; plural=0;", 1),
}


class CatalogueError(Exception):
    pass


def unquote(text, where):
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise CatalogueError(f"{where}: expected a quoted string")
    out = []
    body = text[1:-1]
    i = 0
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in escapes:
                raise CatalogueError(f"{where}: unknown escape in string")
            out.append(escapes[body[i + 1]])
            i += 2
            continue
        if c == '"':
            raise CatalogueError(f"{where}: unescaped quote in string")
        out.append(c)
        i += 1
    return "".join(out)


def parse_po(path):
    """Returns a list of entries: dict(msgid, plural, strs, fuzzy, line, comments)."""
    entries = []
    entry = None
    field = None

    def finish():
        nonlocal entry
        if entry is not None and "msgid" in entry:
            entries.append(entry)
        entry = None

    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = raw.strip()
        if not line:
            finish()
            field = None
            continue
        if line.startswith("#~"):
            continue  # obsolete entries are history, not catalogue
        if line.startswith("#"):
            if entry is not None and "msgid" in entry and field is not None:
                finish()
            if entry is None:
                entry = {"line": number, "fuzzy": False, "strs": {}, "plural": None}
            if line.startswith("#,") and "fuzzy" in line:
                entry["fuzzy"] = True
            continue
        if entry is None:
            entry = {"line": number, "fuzzy": False, "strs": {}, "plural": None}
        match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+(".*")$', line)
        if match:
            keyword, index, value = match.group(1), match.group(2), unquote(match.group(3), where)
            if keyword == "msgctxt":
                raise CatalogueError(f"{where}: message contexts are not used by this catalogue")
            if keyword == "msgid":
                if "msgid" in entry:
                    finish()
                    entry = {"line": number, "fuzzy": False, "strs": {}, "plural": None}
                entry["msgid"] = value
                field = ("msgid", None)
            elif keyword == "msgid_plural":
                entry["plural"] = value
                field = ("plural", None)
            else:
                key = int(index) if index is not None else 0
                entry["strs"][key] = value
                field = ("strs", key)
            continue
        if line.startswith('"'):
            if field is None or entry is None:
                raise CatalogueError(f"{where}: string continues nothing")
            value = unquote(line, where)
            if field[0] == "strs":
                entry["strs"][field[1]] += value
            else:
                entry[field[0]] += value
            continue
        raise CatalogueError(f"{where}: cannot read this line")
    finish()
    return entries


def directives(text):
    """The conversions a text formats, in argument order (positional ones sorted by position)."""
    found = []
    for position, length, conversion in DIRECTIVE.findall(text):
        if conversion == "%":
            continue
        found.append((int(position) if position else len(found) + 1, length + conversion))
    return [kind for _, kind in sorted(found)] + sorted(PLACEHOLDER.findall(text))


def check_directives(english, translated, where):
    if "%" in translated.replace("%%", "") and not DIRECTIVE.search(translated):
        raise CatalogueError(f"{where}: a '%' that is no printf directive in the translation")
    if directives(english) != directives(translated):
        raise CatalogueError(
            f"{where}: the translation's printf directives {directives(translated)} are not the English "
            f"text's {directives(english)}: {translated!r}")


ACCENTS = dict(zip("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                   "àƀçðéƒĝĥîĵķļɱñöƥʠŕšţúṽŵẋýžÀƁÇÐÉƑĜĤÎĴĶĻṀÑÖƤǪŔŜŢÚṼŴẊÝŽ"))


def pseudo(text):
    """The text accented (directives, mnemonic markers and line ends kept), 40 % longer, in brackets."""
    out = []
    i = 0
    while i < len(text):
        match = (DIRECTIVE.match(text, i) if text[i] == "%" else
                 PLACEHOLDER.match(text, i) or KEPT_WORD.match(text, i))
        if match:
            out.append(match.group(0))
            i = match.end()
            continue
        out.append(ACCENTS.get(text[i], text[i]))
        i += 1
    body = "".join(out)
    tildes = max(1, math.ceil(len(text) * 1.4) - len(text) - 1)
    return "[" + body + " " + "~" * tildes + "]"


def cpp_string(text):
    out = ['"']
    for byte in text.encode("utf-8"):
        c = chr(byte)
        if c == '"' or c == "\\":
            out.append("\\" + c)
        elif c == "\n":
            out.append("\\n")
        elif 32 <= byte < 127 and c != "?":
            out.append(c)
        else:
            out.append(f"\\{byte:03o}")
    out.append('"')
    return "".join(out)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    output, template, pos = argv[0], argv[1], argv[2:]
    try:
        english = {}
        for e in parse_po(template):
            if e["msgid"] == "":
                continue
            where = f"{template}:{e['line']}"
            if not re.search(r"[A-Za-z]", PLACEHOLDER.sub("", DIRECTIVE.sub("", e["msgid"]))):
                raise CatalogueError(f"{where}: a text without words would match values: {e['msgid']!r}")
            if e["plural"] is not None and directives(e["msgid"]) != directives(e["plural"]):
                raise CatalogueError(f"{where}: the plural's directives differ from the singular's")
            english[e["msgid"]] = e["plural"]
        languages = []
        for path in pos:
            code = re.sub(r"^.*/", "", path)[:-3]
            if code not in PLURAL_RULES:
                raise CatalogueError(f"{path}: no plural rule known for language {code!r}")
            rule, count = PLURAL_RULES[code]
            table = {}
            for e in parse_po(path):
                where = f"{path}:{e['line']}"
                if e["msgid"] == "":
                    header = e["strs"].get(0, "")
                    if rule not in header:
                        raise CatalogueError(f"{where}: the header's Plural-Forms must read {rule!r}")
                    continue
                if e["msgid"] not in english:
                    raise CatalogueError(f"{where}: the template has no text {e['msgid']!r}")
                if english[e["msgid"]] != e["plural"]:
                    raise CatalogueError(f"{where}: the plural text differs from the template's")
                if e["fuzzy"]:
                    continue
                forms = [e["strs"].get(i, "") for i in range(count if e["plural"] is not None else 1)]
                if e["plural"] is None and set(e["strs"]) - {0}:
                    raise CatalogueError(f"{where}: plural forms for a text without a plural")
                if e["plural"] is not None and len(e["strs"]) != count:
                    raise CatalogueError(f"{where}: {code} has {count} plural forms")
                if any(form == "" for form in forms):
                    continue
                for form in forms:
                    check_directives(e["plural"] or e["msgid"], form, where)
                table[e["msgid"]] = forms
            languages.append((code, table))
        qps = {msgid: [pseudo(msgid)] + ([pseudo(plural)] if plural is not None else [])
               for msgid, plural in english.items()}
        languages.append(("qps", qps))
    except (CatalogueError, OSError, UnicodeDecodeError) as error:
        print(f"compile_catalogue: {error}", file=sys.stderr)
        return 1

    out = ["// Written by language/compile_catalogue.py from po/: do not edit.",
           '#include "language/catalogue_tables.h"', "", "namespace {"]
    for code, table in languages:
        out.append(f"const CatalogueEntry k_{code}[] = {{")
        for msgid in sorted(table, key=lambda s: s.encode("utf-8")):
            forms = table[msgid]
            plural = english[msgid]
            second = forms[1] if len(forms) > 1 else None
            out.append("    {%s, %s, %s, %s}," % (cpp_string(msgid), cpp_string(plural) if plural is not None else "nullptr",
                                                   cpp_string(forms[0]),
                                                   cpp_string(second) if second is not None else "nullptr"))
        out.append("    {nullptr, nullptr, nullptr, nullptr},")
        out.append("};")
    out.append("const char *const k_english[] = {")
    for msgid in sorted(english, key=lambda s: s.encode("utf-8")):
        out.append(f"    {cpp_string(msgid)},")
        if english[msgid] is not None:
            out.append(f"    {cpp_string(english[msgid])},")
    out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const CatalogueLanguage kCatalogueLanguages[] = {")
    for code, table in languages:
        out.append(f'    {{"{code}", k_{code}, {len(table)}}},')
    out.append("};")
    out.append(f"const int kCatalogueLanguageCount = {len(languages)};")
    out.append("const char *const *const kCatalogueEnglishTexts = k_english;")
    out.append(f"const int kCatalogueEnglishTextCount = {sum(2 if p is not None else 1 for p in english.values())};")
    with open(output + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    os.replace(output + ".tmp", output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
