// The Qt backend of CDialog's modal run: the dialog made from its template, placed over its
// owner, and run in a nested event loop until EndDialog.
#include "framework/gui/dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstring>

#include "framework/gui/qt/qt_host.h"
#include "win32/resources.h"

extern thread_local CWnd *g_afxCreatingWindow;

namespace {

int MulDiv(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

// The control's own styles: before the dialog is shown its controls are not visible yet.
HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongA(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

QWidget *WidgetOf(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  return peer != nullptr ? peer->widget.data() : nullptr;
}

// The dialog and its controls from the template, in dialog units of the template's font; the
// dialog's CWnd is `self` from WM_NCCREATE on. nullptr when the dialog could not be made.
HWND CreateFromTemplate(CDialog &self, const DialogTemplate &dialogTemplate, HWND owner) {
  const QFont font = afx::DialogFont(dialogTemplate.fontName, dialogTemplate.pointSize);
  int baseX = 0;
  int baseY = 0;
  afx::BaseUnits(font, &baseX, &baseY);
  auto x = [baseX](int units) { return MulDiv(units, baseX, 4); };
  auto y = [baseY](int units) { return MulDiv(units, baseY, 8); };

  g_afxCreatingWindow = &self;
  HWND dialog = CreateWindowExA(dialogTemplate.exStyle, "#32770", dialogTemplate.caption,
                                dialogTemplate.style & ~WS_VISIBLE, 0, 0, x(dialogTemplate.cx), y(dialogTemplate.cy),
                                owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  g_afxCreatingWindow = nullptr;
  QWidget *widget = WidgetOf(dialog);
  if (dialog == nullptr || widget == nullptr || self.m_hWnd != dialog) {
    if (dialog != nullptr) ::DestroyWindow(dialog);
    return nullptr;
  }
  widget->setFont(font);
  bool hasDefault = false;
  for (int i = 0; i < dialogTemplate.itemCount; ++i) {
    const DialogItemTemplate &item = dialogTemplate.items[i];
    HWND control = CreateWindowExA(
        item.exStyle, item.className, item.text, item.style, x(item.x), y(item.y), x(item.cx), y(item.cy), dialog,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), GetModuleHandleA(nullptr), nullptr);
    if (control == nullptr) continue;
    if ((item.style & SS_TYPEMASK) == SS_BITMAP && std::strcmp(item.className, "Static") == 0 && item.imageId != 0) {
      HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(item.imageId));
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }
    if (std::strcmp(item.className, "Button") == 0 && (item.style & 0xF) == BS_DEFPUSHBUTTON && !hasDefault) {
      SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(item.id), 0);
      hasDefault = true;
    }
  }
  return dialog;
}

// Centred on the owner, or on the screen for the main window.
void Place(HWND dialog, HWND owner) {
  QWidget *widget = WidgetOf(dialog);
  QWidget *ownerWidget = WidgetOf(owner);
  QRect area = ownerWidget != nullptr ? QRect(ownerWidget->mapToGlobal(QPoint(0, 0)), ownerWidget->size())
               : QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, 1024, 768);
  widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
}

// WM_INITDIALOG, then shown with its focus, then the modal loop until EndDialog sets `ended`.
void Run(HWND dialog, const bool *ended, bool *inModalLoop) {
  HWND firstStop = FirstTabStop(dialog);
  LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), 0);
  if (setFocus && IsWindow(dialog)) {
    HWND stop = FirstTabStop(dialog);
    if (stop != nullptr) ::SetFocus(stop);
  }
  // A modal dialog is shown by its modal loop, whether its template says WS_VISIBLE or not.
  if (!*ended && IsWindow(dialog)) {
    ::ShowWindow(dialog, SW_SHOWNORMAL);
    QWidget *focus = WidgetOf(::GetFocus());
    if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
  }
  if (!*ended && IsWindow(dialog)) {
    afx::NotifyDialogShown(dialog);
    *inModalLoop = true;
    afx::RunLoopUntil(ended);
    *inModalLoop = false;
  }
}

}  // namespace

INT_PTR afx::RunModal(CDialog &self, const DialogTemplate &dialogTemplate, HWND owner) {
  if (!afx::EnsureGui()) return -1;
  HWND dialog = CreateFromTemplate(self, dialogTemplate, owner);
  if (dialog == nullptr) return -1;
  Place(dialog, owner);
  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  Run(dialog, &self.m_bEnded, &self.m_bInModalLoop);
  if (owner != nullptr && IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    QWidget *back = WidgetOf(owner);
    if (back != nullptr) back->activateWindow();
  }
  if (IsWindow(dialog)) {
    ::ShowWindow(dialog, SW_HIDE);
    ::DestroyWindow(dialog);  // later sends to it fail at once instead of waiting
  }
  return self.m_nModalResult;
}
