// The compiled catalogue's tables (written at build time from po/ by compile_catalogue.py).
#pragma once

// One text of a language, sorted by its English text's bytes. A plural text carries its English
// plural and, where the language has two forms, the second; a language with one form has none.
struct CatalogueEntry {
  const char *english;
  const char *englishPlural;
  const char *translation;
  const char *translationPlural;
};

struct CatalogueLanguage {
  const char *code;
  const CatalogueEntry *entries;  // ends with an entry whose english is null
  int count;
};

extern const CatalogueLanguage kCatalogueLanguages[];
extern const int kCatalogueLanguageCount;
// Every English text of the catalogue (singulars and plurals), sorted.
extern const char *const *const kCatalogueEnglishTexts;
extern const int kCatalogueEnglishTextCount;
