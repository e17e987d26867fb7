/*
 * Keeps the program's text translator and interface language, and applies the translator to single
 * texts and to a window's caption plus its direct children's texts. The translator is held in an
 * atomic, so any thread can read it; the language is a plain buffer that AfxSetInterfaceLanguage
 * overwrites before telling the backend.
 */
#include "framework/gui/shown_text.h"

#include <atomic>
#include <cstdio>

#include "framework/gui/backend.h"
#include "win32/window.h"

namespace {

std::atomic<AfxTextTranslator> g_translator{nullptr};
char g_language[16] = "en";

// Reads at most 1023 characters. An empty text or a failed read is left alone, and the text is
// written back only when the translator changed it, so an unchanged text raises no change of
// window text.
void TranslateText(HWND window) {
  char text[1024];
  if (GetWindowTextA(window, text, sizeof text) <= 0) return;
  std::string shown = AfxShownText(text);
  if (shown != text) SetWindowTextA(window, shown.c_str());
}

}  // namespace

void AfxSetTextTranslator(AfxTextTranslator translator) { g_translator.store(translator); }

std::string AfxShownText(const char *text) {
  if (text == nullptr) return "";
  AfxTextTranslator translator = g_translator.load();
  return translator != nullptr ? translator(text) : std::string(text);
}

void AfxTranslateWindowTexts(HWND window) {
  // Does nothing without a translator. Only the window and its direct children are handled
  // (GW_CHILD, then each next sibling); grandchildren keep their texts.
  if (window == nullptr || g_translator.load() == nullptr) return;
  TranslateText(window);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    TranslateText(child);
}

void AfxSetInterfaceLanguage(const char *code) {
  if (code == nullptr) return;
  // snprintf cuts a longer code to 15 characters and always ends it with a terminator, so "en-GB"
  // fits whole but a 20-character code is cut short.
  snprintf(g_language, sizeof g_language, "%s", code);
  afx::InterfaceLanguageChanged();
}

const char *AfxInterfaceLanguage() { return g_language; }

const char *AfxLanguageFontFace(const char *face) { return afx::LanguageFontFace(face); }
