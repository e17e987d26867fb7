// The user's interface language, from the locale variables.
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/kernel.h"

namespace {

// Pairs a lower-case ISO 639 code with its primary language id. Several codes may share one id, as
// nb, no and nn do.
struct LanguageId {
  const char *code;
  WORD primary;
};

// ISO 639 codes and their primary language ids; sublanguages are left at their default.
constexpr LanguageId kLanguageIds[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07}, {"el", 0x08},
    {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"nn", 0x14}, {"pl", 0x15}, {"pt", 0x16},
    {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20}, {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
    {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"eu", 0x2D}, {"mk", 0x2F}, {"af", 0x36}, {"ka", 0x37}, {"hi", 0x39},
    {"ms", 0x3E}, {"kk", 0x3F}, {"sw", 0x41}, {"bn", 0x45}, {"ta", 0x49}, {"gl", 0x56},
};
// Returned when the locale is unset, C or POSIX, or names no language in the table.
constexpr LANGID kEnglishUnitedStates = 0x0409;
// Returned for the "qps" language code, which the table does not hold.
constexpr LANGID kPseudoLanguage = 0x0501;

// ASCII-only tests, so unlike <cctype> the current C locale cannot change what is accepted.
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsLower(c) || IsUpper(c) || IsDigit(c); }

// "ll[_CC][.codeset][@modifier]"; the language's code, or "" when the name is malformed.
std::string LanguageOfLocale(const std::string &name) {
  // The language must be 2 or 3 lower-case letters. "de_CH.UTF-8" gives "de"; "german" (6 letters)
  // and "De" (upper-case first letter) give "".
  size_t i = 0;
  while (i < name.size() && IsLower(name[i])) ++i;
  if (i < 2 || i > 3) return "";
  std::string code = name.substr(0, i);
  // The territory must be 2 or 3 upper-case letters or digits, so "es_419" is accepted and
  // "en_usa" is not.
  if (i < name.size() && name[i] == '_') {
    size_t start = ++i;
    while (i < name.size() && (IsUpper(name[i]) || IsDigit(name[i]))) ++i;
    if (i - start < 2 || i - start > 3) return "";
  }
  if (i < name.size() && name[i] == '.') {
    size_t start = ++i;
    while (i < name.size() && (IsAlnum(name[i]) || name[i] == '-' || name[i] == '_')) ++i;
    if (i == start) return "";
  }
  if (i < name.size() && name[i] == '@') {
    size_t start = ++i;
    while (i < name.size() && IsAlnum(name[i])) ++i;
    if (i == start) return "";
  }
  // Any leftover character makes the name malformed, so "en_US x" gives "".
  return i == name.size() ? code : "";
}

// 0 when the name is malformed or its language has no id.
LANGID LanguageIdOf(const std::string &name) {
  std::string code = LanguageOfLocale(name);
  if (code == "qps") return kPseudoLanguage;
  for (const LanguageId &language : kLanguageIds) {
    // With SUBLANG_DEFAULT, "fr" gives 0x040C. An empty code matches no entry, so malformed names
    // give 0.
    if (code == language.code) return MAKELANGID(language.primary, SUBLANG_DEFAULT);
  }
  return 0;
}

// An unset variable and an empty one both give "".
std::string Variable(const char *name) {
  const char *value = getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  // The first non-empty of LC_ALL, LC_MESSAGES and LANG wins, as in POSIX locale lookup.
  std::string locale = Variable("LC_ALL");
  if (locale.empty()) locale = Variable("LC_MESSAGES");
  if (locale.empty()) locale = Variable("LANG");
  // gettext ignores LANGUAGE for the C locale: LC_ALL=C asks for the program's own texts.
  if (locale.empty() || locale == "C" || locale == "POSIX") return kEnglishUnitedStates;
  // LANGUAGE is a colon-separated priority list. Its first entry with a known id wins; unknown,
  // malformed and empty entries (from "::") are skipped. So "xx:sv:de" gives Swedish.
  std::string list = Variable("LANGUAGE");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    LANGID id = LanguageIdOf(list.substr(start, end - start));
    if (id != 0) return id;
    start = end + 1;
  }
  // With no usable LANGUAGE entry the locale itself decides. For example, LANG=pt_BR.UTF-8 gives
  // Portuguese, and an unknown language gives English (United States).
  LANGID id = LanguageIdOf(locale);
  return id != 0 ? id : kEnglishUnitedStates;
}
