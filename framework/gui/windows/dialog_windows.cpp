// The Windows backend of CDialog: the template record written out as the system's in-memory
// dialog template, made by CreateDialogIndirectParamA, placed, and run in the framework's own
// modal loop; the dialog keys are the system's (IsDialogMessageA). Its pictures follow the
// window's DPI (pictures_windows.cpp).
#include <cstring>
#include <vector>

#include "framework/gui/backend.h"
#include "framework/gui/dialog.h"
#include "framework/gui/shown_text.h"
#include "framework/gui/temporaries.h"
#include "framework/gui/windows/pictures_windows.h"

namespace {

using afx::DialogPictures;
using afx::WindowDpi;

// The in-memory template: WORD-aligned records, each item DWORD-aligned, texts in UTF-16.
class TemplateWriter {
 public:
  void Word(WORD value) { words_.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  // The program's texts are UTF-8 (its manifest's code page).
  void Text(const char *text) {
    if (text != nullptr && *text != '\0') {
      int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
      std::vector<wchar_t> wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
      if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
      for (size_t i = 0; i + 1 < wide.size(); ++i) Word(static_cast<WORD>(wide[i]));
    }
    Word(0);
  }
  void Text(const std::wstring &text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  const DLGTEMPLATE *Get() const { return reinterpret_cast<const DLGTEMPLATE *>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

// The template's font has no Japanese letters: a Japanese window keeps the template's layout
// (its dialog units come from the template's font) and draws the texts of the controls that use
// the dialog's font in the system's own font for messages, which has the letters of the system's
// language, at the same height. One font for the process, made once.
void UseTheLanguagesFont(HWND dialog) {
  static HFONT languageFont = nullptr;
  if (std::strcmp(AfxInterfaceLanguage(), "ja") != 0) return;
  auto dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  if (dialogFont == nullptr) return;
  if (languageFont == nullptr) {
    LOGFONTW font{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (GetObjectW(dialogFont, sizeof font, &font) == 0 ||
        !SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return;
    std::memcpy(font.lfFaceName, metrics.lfMessageFont.lfFaceName, sizeof font.lfFaceName);
    font.lfCharSet = DEFAULT_CHARSET;
    languageFont = CreateFontIndirectW(&font);
    if (languageFont == nullptr) return;
  }
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0)) == dialogFont)
      SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(languageFont), FALSE);
  }
}

// A modal dialog is shown by its loop, after WM_INITDIALOG, whatever its template says.
void WriteTemplate(const DialogTemplate &record, TemplateWriter *out) {
  out->Dword(record.style & ~WS_VISIBLE);
  out->Dword(record.exStyle);
  out->Word(static_cast<WORD>(record.itemCount));
  out->Word(static_cast<WORD>(record.x));
  out->Word(static_cast<WORD>(record.y));
  out->Word(static_cast<WORD>(record.cx));
  out->Word(static_cast<WORD>(record.cy));
  out->Word(0);  // no menu
  out->Word(0);  // the system's dialog class
  out->Text(record.caption);
  if (record.style & DS_SETFONT) {
    out->Word(record.pointSize);
    out->Text(record.fontName);
  }
  for (int i = 0; i < record.itemCount; ++i) {
    const DialogItemTemplate &item = record.items[i];
    out->AlignDword();
    out->Dword(item.style);
    out->Dword(item.exStyle);
    out->Word(static_cast<WORD>(item.x));
    out->Word(static_cast<WORD>(item.y));
    out->Word(static_cast<WORD>(item.cx));
    out->Word(static_cast<WORD>(item.cy));
    out->Word(static_cast<WORD>(item.id));
    out->Text(item.className);
    // A picture's static gets its bitmap for the window's DPI after creation.
    out->Text(item.imageId != 0 ? "" : item.text);
    out->Word(0);  // no creation data
  }
}

struct Start {
  CDialog *dialog;
  const DialogTemplate *record;
  DialogPictures pictures;
};

// Asks for the pictures at the DPI in wParam, once the system has laid the dialog out for it.
UINT PicturesMessage() {
  static const UINT message = RegisterWindowMessageA("Vurova2PicturesForDpi");
  return message;
}

// The dialog's procedure until its CWnd takes the window over at WM_INITDIALOG; afterwards the
// system's dialog procedure calls it for what the CWnd leaves to the default, and it declines
// all but the DPI changes its pictures follow.
INT_PTR CALLBACK StartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG && CWnd::FromHandlePermanent(window) == nullptr) {
    Start *start = reinterpret_cast<Start *>(lParam);
    if (!start->dialog->SubclassWindow(window)) return FALSE;
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    start->pictures.Attach(window, *start->record, WindowDpi(window));
    return static_cast<INT_PTR>(AfxWndProc(window, WM_INITDIALOG, wParam, 0));
  }
  Start *start = reinterpret_cast<Start *>(GetWindowLongPtrA(window, DWLP_USER));
  if (start == nullptr) return FALSE;
  if (message == WM_DPICHANGED) {
    // Declined: the system's dialog procedure then scales the dialog and its controls.
    PostMessageA(window, PicturesMessage(), LOWORD(wParam), 0);
    return FALSE;
  }
  if (message == PicturesMessage()) {
    start->pictures.Show(static_cast<UINT>(wParam));
    return TRUE;
  }
  return FALSE;
}

// Centred on the owner, or on the work area for the main window.
void Place(HWND dialog, HWND owner) {
  RECT area;
  if (owner == nullptr || !GetWindowRect(owner, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  RECT own;
  GetWindowRect(dialog, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  SetWindowPos(dialog, nullptr, (area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace afx {

INT_PTR RunModal(CDialog &self, const DialogTemplate &record, HWND owner) {
  TemplateWriter writer;
  WriteTemplate(record, &writer);
  // Outlives the dialog: its pictures' bitmaps go after the window.
  Start start{&self, &record, {}};
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), writer.Get(), owner, StartProc,
                                           reinterpret_cast<LPARAM>(&start));
  if (dialog == nullptr || self.m_hWnd != dialog) {
    if (dialog != nullptr) ::DestroyWindow(dialog);
    return -1;
  }
  UseTheLanguagesFont(dialog);
  Place(dialog, owner);
  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  if (!self.m_bEnded && IsWindow(dialog)) ::ShowWindow(dialog, SW_SHOWNORMAL);

  self.m_bInModalLoop = true;
  EnterTemporaryScope(HandlerDepth());
  MSG message;
  while (!self.m_bEnded && IsWindow(dialog)) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) ReleaseIdleTemporaries(HandlerDepth());
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));  // the outer loop ends too
      break;
    }
    if (CWnd::WalkPreTranslateTree(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  LeaveTemporaryScope();
  self.m_bInModalLoop = false;

  if (owner != nullptr && IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  if (IsWindow(dialog)) {
    ::ShowWindow(dialog, SW_HIDE);
    ::DestroyWindow(dialog);  // later sends to it fail at once instead of waiting
  }
  return self.m_nModalResult;
}

}  // namespace afx

BOOL CDialog::IsDialogMessage(MSG *message) { return ::IsDialogMessageA(m_hWnd, message); }
