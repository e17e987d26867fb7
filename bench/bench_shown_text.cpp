// What showing a text in the user's language costs: the window translates each text it sets and
// the console each line for people, so a text found whole, one found by its format and one that is
// no catalogue text (a value) are measured, against English, which is not translated at all.
#include <benchmark/benchmark.h>

#include "language/catalogue.h"

namespace {

void Shown(benchmark::State &state, const char *language, const char *english) {
  SetTextLanguage(language);
  for (auto _ : state) benchmark::DoNotOptimize(ShownText(english));
  SetTextLanguage("en");
}

BENCHMARK_CAPTURE(Shown, English, "en", "Click 'Start Update' to begin.");
BENCHMARK_CAPTURE(Shown, WholeText, "de", "Click 'Start Update' to begin.");
BENCHMARK_CAPTURE(Shown, FormattedText, "de", "REDere Zud 2.0 connected on COM 12");
BENCHMARK_CAPTURE(Shown, FormattedWithTranslatedValue, "de", "Update failed - Couldn't communicate with key.");
BENCHMARK_CAPTURE(Shown, ProbeFailure, "ja",
                  "ModemManager holds COM 3 (/dev/ttyACM0): run as root with /InstallDriver");
BENCHMARK_CAPTURE(Shown, NoCatalogueText, "de", "RUV Ivure Raravazo version 1.44eng");

}  // namespace

BENCHMARK_MAIN();
