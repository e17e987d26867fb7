// The program's translation of the texts its windows show: a dialog template's, SetWindowText's,
// a menu item's, an accessible name. Installed once before the first window; without one every
// text is shown as given.
#pragma once
#include <string>

#include "win32/types.h"

typedef std::string (*AfxTextTranslator)(const char *text);
void AfxSetTextTranslator(AfxTextTranslator translator);
// The text as the program shows it; a null text is "".
std::string AfxShownText(const char *text);
// Every child's text and the window's own caption, as a dialog's template gave them.
void AfxTranslateWindowTexts(HWND window);
// The language the program shows its texts in ("en", "de", ...), for the texts the framework's
// backend draws itself (a message box's buttons). Set it before the first window.
void AfxSetInterfaceLanguage(const char *code);
const char *AfxInterfaceLanguage();
// The face a font of the program's own should have for the run's language: the given one, or
// on Windows the system's own for messages where the given one lacks the language's letters
// (Japanese). Qt finds missing letters in other fonts by itself.
const char *AfxLanguageFontFace(const char *face);
