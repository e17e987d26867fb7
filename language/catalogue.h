// Texts a person reads, in the language chosen for this run. Every such text is written in
// English where it is made (the log file and the JSON keep it so) and translated where it is
// shown, through the catalogue compiled from po/.
#pragma once
#include <string>

// Marks an English text for the catalogue (xgettext's keyword); it is translated where shown.
// Gathering the texts (scripts/update-catalogue.sh) reads the sources after the preprocessor with
// the marks kept, so that a text made of macros is gathered whole.
#ifdef VUROVA2_GATHERING_TEXTS
#define N_(text) N_(text)
#define NP_(singular, plural) NP_(singular, plural)
#else
#define N_(text) text
// Marks a singular and plural pair; the code picks one with PluralText.
#define NP_(singular, plural) singular, plural
#endif

// The run's language: "en" until SetTextLanguage chose another.
const char *TextLanguage();
// "en", a catalogue language ("de", "es", "fr", "ja") or the pseudo-language "qps". Returns 0, or
// -1 for any other code (the language stays as it was).
int SetTextLanguage(const char *code);
// Whether SetTextLanguage would take the code.
bool TextLanguageKnown(const char *code);
// The languages a person may choose, for a usage error: "en, de, es, fr, ja".
const char *TextLanguageList();

// The English singular or plural for a count, as English forms it.
const char *PluralText(long count, const char *singular, const char *plural);

// An English text as shown in the run's language: a catalogue text's translation, or a text
// formatted from a catalogue text translated with its values kept (the texts among them
// translated too). Anything else, and every text in English, comes back as it is.
std::string ShownText(const char *english);
