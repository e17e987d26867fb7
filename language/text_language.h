// Which language a run speaks: the one asked for, else the user's interface language.
#pragma once

// Sets the run's language from the code asked for (--language), or when none is given from the
// user's interface language (GetUserDefaultUILanguage); a language the catalogue lacks gives
// English. Returns 0, or -1 when the code asked for is not a language of the catalogue.
int ChooseTextLanguage(const char *asked);
