#include "language/catalogue.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "language/catalogue_tables.h"

namespace {

std::atomic<const CatalogueLanguage *> g_language{nullptr};

// A piece of a catalogue text: literal text, or one printf directive.
// Placeholders are printf directives ("%s", "%2$d") or names in braces ("{port}"), which a
// text fills in itself; either is one value of the text.
struct Piece {
  std::string literal;
  char conversion = 0;  // 0 for literal text
  std::string value;    // which value it shows: the argument's number, or the name in braces
};

typedef std::map<std::string, std::string> Values;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// Splits a text into pieces; "%%" is literal text.
std::vector<Piece> Pieces(const char *format) {
  std::vector<Piece> pieces;
  std::string literal;
  int next = 1;
  auto flush = [&pieces, &literal] {
    if (!literal.empty()) pieces.push_back({literal, 0, ""});
    literal.clear();
  };
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p == '{') {
      const char *q = p + 1;
      while (IsNameCharacter(*q)) ++q;
      if (*q == '}' && q > p + 1) {
        flush();
        pieces.push_back({"", 's', std::string(p, q + 1)});
        p = q;
        continue;
      }
    }
    if (*p != '%') {
      literal += *p;
      continue;
    }
    if (p[1] == '%') {
      literal += '%';
      ++p;
      continue;
    }
    const char *q = p + 1;
    int position = 0;
    const char *digits = q;
    while (IsDigit(*q)) ++q;
    if (*q == '$' && q > digits) {
      position = atoi(digits);
      ++q;
    } else {
      q = digits;
    }
    while (*q != '\0' && strchr("-+ #0123456789.*hlzjt", *q) != nullptr) ++q;
    if (*q == '\0') break;
    flush();
    pieces.push_back({"", *q, std::to_string(position != 0 ? position : next)});
    ++next;
    p = q;
  }
  flush();
  return pieces;
}

// How far a value of the conversion may reach from `at`: the longest run it could take.
size_t ValueReach(char conversion, const std::string &text, size_t at) {
  size_t end = at;
  switch (conversion) {
    case 'd':
    case 'i':
      if (end < text.size() && text[end] == '-') ++end;
      [[fallthrough]];
    case 'u':
      while (end < text.size() && IsDigit(text[end])) ++end;
      return end;
    case 'x':
    case 'X':
      while (end < text.size() && IsHexDigit(text[end])) ++end;
      return end;
    case 'f':
    case 'e':
    case 'g':
      while (end < text.size() && (IsDigit(text[end]) || strchr("-+.eE", text[end]) != nullptr)) ++end;
      return end;
    case 'c': return end < text.size() ? end + 1 : end;
    default: return text.size();  // %s: anything
  }
}

bool MatchFrom(const std::vector<Piece> &pieces, size_t piece, const std::string &text, size_t at, Values *values) {
  if (piece == pieces.size()) return at == text.size();
  const Piece &p = pieces[piece];
  if (p.conversion == 0) {
    if (text.compare(at, p.literal.size(), p.literal) != 0) return false;
    return MatchFrom(pieces, piece + 1, text, at + p.literal.size(), values);
  }
  size_t reach = ValueReach(p.conversion, text, at);
  bool numeric = p.conversion != 's' && p.conversion != 'c';
  // A string takes as little as it can, so a literal after it finds its first place; a number
  // takes at least one character.
  for (size_t end = p.conversion == 's' ? at : reach; numeric ? end > at : end <= reach;
       p.conversion == 's' ? ++end : --end) {
    (*values)[p.value] = text.substr(at, end - at);
    if (MatchFrom(pieces, piece + 1, text, end, values)) return true;
    if (p.conversion == 'c') break;
  }
  return false;
}

// The values a text formatted from these pieces holds; false when it is not one. A text that
// does not begin and end with the format's own first and last words is passed over at once.
bool MatchPieces(const std::vector<Piece> &pieces, const std::string &text, Values *values) {
  if (pieces.empty()) return false;
  const Piece &first = pieces.front(), &last = pieces.back();
  if (first.conversion == 0 && text.compare(0, first.literal.size(), first.literal) != 0) return false;
  if (last.conversion == 0 && (text.size() < last.literal.size() ||
                               text.compare(text.size() - last.literal.size(), last.literal.size(), last.literal) != 0))
    return false;
  values->clear();
  return MatchFrom(pieces, 0, text, 0, values);
}

// A catalogue text with values, parsed once: its pieces and how much of it is its own words.
struct Format {
  const CatalogueEntry *entry;
  bool plural;
  std::vector<Piece> pieces;
  size_t literalLength;
};

// The language's texts with values, parsed on first use and kept (the tables never change).
const std::vector<Format> &FormatsOf(const CatalogueLanguage *language) {
  static std::mutex lock;
  static std::map<const CatalogueLanguage *, std::vector<Format>> formats;
  std::lock_guard<std::mutex> guard(lock);
  auto found = formats.find(language);
  if (found != formats.end()) return found->second;
  std::vector<Format> parsed;
  for (const CatalogueEntry *entry = language->entries; entry->english != nullptr; ++entry) {
    for (int plural = 0; plural < 2; ++plural) {
      const char *english = plural != 0 ? entry->englishPlural : entry->english;
      if (english == nullptr) continue;
      Format format{entry, plural != 0, Pieces(english), 0};
      bool anyValue = false;
      for (const Piece &p : format.pieces) {
        anyValue = anyValue || p.conversion != 0;
        format.literalLength += p.literal.size();
      }
      if (anyValue) parsed.push_back(std::move(format));
    }
  }
  return formats.emplace(language, std::move(parsed)).first->second;
}

// Whether a text has printf directives or names in braces ("{XXXX-...}" is no name).
bool HasValues(const char *text) {
  for (const Piece &p : Pieces(text))
    if (p.conversion != 0) return true;
  return false;
}

int PluralForm(const CatalogueLanguage *language, long count) {
  if (strcmp(language->code, "ja") == 0) return 0;
  if (strcmp(language->code, "fr") == 0) return count > 1 ? 1 : 0;
  return count != 1 ? 1 : 0;
}

const CatalogueEntry *FindExact(const CatalogueLanguage *language, const char *english) {
  int low = 0, high = language->count - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = strcmp(language->entries[middle].english, english);
    if (order == 0) return &language->entries[middle];
    if (order < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

std::string Shown(const CatalogueLanguage *language, const std::string &english, int depth);

std::string Fill(const CatalogueLanguage *language, const char *translation, const std::vector<Piece> &englishPieces,
                 const Values &values, int depth) {
  std::string out;
  for (const Piece &p : Pieces(translation)) {
    if (p.conversion == 0) {
      out += p.literal;
      continue;
    }
    auto found = values.find(p.value);
    if (found == values.end()) continue;
    bool isText = false;
    for (const Piece &e : englishPieces) {
      if (e.value == p.value && e.conversion == 's') isText = true;
    }
    out += isText ? Shown(language, found->second, depth + 1) : found->second;
  }
  return out;
}

std::string Shown(const CatalogueLanguage *language, const std::string &english, int depth) {
  if (english.empty() || depth > 3) return english;
  const CatalogueEntry *exact = FindExact(language, english.c_str());
  if (exact != nullptr && !HasValues(exact->english)) return exact->translation;
  // The most specific format that made the text: the one with the most literal text.
  const Format *best = nullptr;
  Values bestValues, values;
  for (const Format &format : FormatsOf(language)) {
    if (best != nullptr && format.literalLength <= best->literalLength) continue;
    if (!MatchPieces(format.pieces, english, &values)) continue;
    best = &format;
    bestValues = values;
  }
  if (best == nullptr) return english;
  const char *translation = best->entry->translation;
  if (best->entry->englishPlural != nullptr) {
    long count = best->plural ? 2 : 1;
    for (const Piece &p : best->pieces) {
      if (p.conversion == 'd' || p.conversion == 'u' || p.conversion == 'i') {
        count = atol(bestValues[p.value].c_str());
        break;
      }
    }
    if (PluralForm(language, count) == 1 && best->entry->translationPlural != nullptr)
      translation = best->entry->translationPlural;
  }
  return Fill(language, translation, best->pieces, bestValues, depth);
}

const CatalogueLanguage *FindLanguage(const char *code) {
  for (int i = 0; i < kCatalogueLanguageCount; ++i) {
    if (strcmp(kCatalogueLanguages[i].code, code) == 0) return &kCatalogueLanguages[i];
  }
  return nullptr;
}

}  // namespace

const char *TextLanguage() {
  const CatalogueLanguage *language = g_language.load();
  return language != nullptr ? language->code : "en";
}

bool TextLanguageKnown(const char *code) {
  return code != nullptr && (strcmp(code, "en") == 0 || FindLanguage(code) != nullptr);
}

int SetTextLanguage(const char *code) {
  if (code == nullptr) return -1;
  if (strcmp(code, "en") == 0) {
    g_language.store(nullptr);
    return 0;
  }
  const CatalogueLanguage *language = FindLanguage(code);
  if (language == nullptr) return -1;
  g_language.store(language);
  return 0;
}

const char *TextLanguageList() {
  static const std::string list = [] {
    std::string text = "en";
    for (int i = 0; i < kCatalogueLanguageCount; ++i) {
      if (strcmp(kCatalogueLanguages[i].code, "qps") != 0) text += std::string(", ") + kCatalogueLanguages[i].code;
    }
    return text;
  }();
  return list.c_str();
}

const char *PluralText(long count, const char *singular, const char *plural) { return count == 1 ? singular : plural; }

std::string ShownText(const char *english) {
  if (english == nullptr) return "";
  const CatalogueLanguage *language = g_language.load();
  if (language == nullptr) return english;
  return Shown(language, english, 0);
}
