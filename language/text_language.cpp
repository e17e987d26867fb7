#include "language/text_language.h"

#include "language/catalogue.h"
#include "win32/kernel.h"

namespace {

// The catalogue's languages by primary language id; the pseudo-language by its whole id.
const char *CodeOfLanguageId(LANGID id) {
  if (id == 0x0501) return "qps";
  switch (PRIMARYLANGID(id)) {
    case LANG_GERMAN: return "de";
    case LANG_FRENCH: return "fr";
    case LANG_SPANISH: return "es";
    case LANG_JAPANESE: return "ja";
    default: return "en";
  }
}

}  // namespace

int ChooseTextLanguage(const char *asked) {
  if (asked != nullptr) return SetTextLanguage(asked);
  // A language the catalogue lacks is English, never a neighbour.
  if (SetTextLanguage(CodeOfLanguageId(GetUserDefaultUILanguage())) != 0) SetTextLanguage("en");
  return 0;
}
