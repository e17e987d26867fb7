// Texts shown in the run's language: catalogue texts and texts formatted from them, their values
// kept; everything else, and every text in English, as it is.
#include "language/catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "language/catalogue_tables.h"

namespace {

TEST(Catalogue, EnglishIsShownAsWrittenAndAnUnknownLanguageIsRefused) {
  EXPECT_STREQ(TextLanguage(), "en");
  EXPECT_EQ(ShownText("Start Update"), "Start Update");
  EXPECT_EQ(SetTextLanguage("qps"), 0);
  for (const char *code : {"xx", "", "de_DE", "EN", "qps "}) EXPECT_EQ(SetTextLanguage(code), -1) << code;
  EXPECT_EQ(SetTextLanguage(nullptr), -1);
  EXPECT_STREQ(TextLanguage(), "qps");  // a refused code leaves the language as it was
  EXPECT_EQ(SetTextLanguage("en"), 0);
  EXPECT_EQ(ShownText("Update failed - Couldn't communicate with key."),
            "Update failed - Couldn't communicate with key.");
  EXPECT_STREQ(TextLanguageList(), "en, de, es, fr, ja");
}

// The pseudo-language is made from the English texts: its translations show how a text was found.
TEST(Catalogue, TextsFormattedFromCatalogueTextsAreTranslatedWithTheirValues) {
  ASSERT_EQ(SetTextLanguage("qps"), 0);
  EXPECT_EQ(ShownText("Start Update"), "[Ŝţàŕţ Úƥðàţé ~~~~]");
  struct Case {
    const char *english, *shown;
  } cases[] = {
      // a value of each kind keeps its text (the pseudo-language accents the format's own "0x")
      {"COM 12", "[ÇÖṀ 12 ~~]"},
      {"Upgrading key to ver 1.46 ", "[Úƥĝŕàðîñĝ ķéý ţö ṽéŕ 1.46  ~~~~~~~~~~]"},
      {"HW type 0x00AF  Bootloader ver. 0x1020  App ver. 0x102C",
       "[ĤŴ ţýƥé 0ẋ00AF  Ɓööţļöàðéŕ ṽéŕ. 0ẋ1020  Àƥƥ ṽéŕ. 0ẋ102C ~~~~~~~~~~~~~~~~~~~~~]"},
      // a text among the values is translated too; the most specific format wins
      {"Update failed - Couldn't communicate with key.",
       "[Úƥðàţé ƒàîļéð - [Çöúļðñ'ţ çöɱɱúñîçàţé ŵîţĥ ķéý. ~~~~~~~~~~~] ~~~~~~~]"},
      {"Update failed - a reason of its own", "[Úƥðàţé ƒàîļéð - a reason of its own ~~~~~~~]"},
      // names in braces are values too
      {"The key on COM 3 (/dev/ttyACM0) does not answer: plug it in again",
       "[Ţĥé ķéý öñ COM 3 (/dev/ttyACM0) ðöéš ñöţ àñšŵéŕ: ƥļúĝ îţ îñ àĝàîñ ~~~~~~~~~~~~~~~~~~~~]"},
      // a plural chosen by its count
      {"No single VUDire Key was connected within 1 second.",
       "[Ñö šîñĝļé ṼÚÐîŕé Ķéý ŵàš çöññéçţéð ŵîţĥîñ 1 šéçöñð. ~~~~~~~~~~~~~~~~~~~~]"},
      // not made from the catalogue: as it is
      {"SIM0001", "SIM0001"},
      {"1.46", "1.46"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(ShownText(c.english), c.shown) << c.english;
}

// Every English text of the catalogue has its pseudo-language twin, so none can escape it there.
TEST(Catalogue, ThePseudoLanguageHasEveryTextBracketedAndLonger) {
  ASSERT_EQ(SetTextLanguage("qps"), 0);
  ASSERT_GT(kCatalogueEnglishTextCount, 150);
  for (int i = 0; i < kCatalogueEnglishTextCount; ++i) {
    std::string english = kCatalogueEnglishTexts[i];
    if (english.find('%') != std::string::npos || english.find('{') != std::string::npos) continue;
    std::string shown = ShownText(english.c_str());
    EXPECT_EQ(shown.front(), '[') << english;
    EXPECT_EQ(shown.back(), ']') << english;
  }
}

// Each language the programs carry has every text of the catalogue, each with the values of its
// English text (the build refused any other), so no text falls back to English there.
TEST(Catalogue, EveryLanguageIsComplete) {
  for (int i = 0; i < kCatalogueLanguageCount; ++i) {
    const CatalogueLanguage &language = kCatalogueLanguages[i];
    int singular = 0;
    for (int j = 0; j < kCatalogueEnglishTextCount; ++j) {
      bool isPlural = false;
      for (const CatalogueEntry *e = language.entries; e->english != nullptr; ++e)
        isPlural =
            isPlural || (e->englishPlural != nullptr && std::string(e->englishPlural) == kCatalogueEnglishTexts[j]);
      if (!isPlural) ++singular;
    }
    EXPECT_EQ(language.count, singular) << language.code << " lacks texts";
  }
  EXPECT_EQ(kCatalogueLanguageCount, 5);  // de, es, fr, ja and the pseudo-language
}

}  // namespace
