// The Qt backend of CDialog: the dialog made from its template, placed and run in a nested
// event loop; the dialog keys.
#include "framework/gui/dialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/gui/app.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/input.h"
#include "win32/menu.h"
#include "win32/resources.h"

extern thread_local CWnd *g_afxCreatingWindow;

namespace {

int MulDiv(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

// The control's own styles: before the dialog is shown its controls are not visible yet.
bool CanTakeFocus(HWND control) {
  LONG_PTR style = GetWindowLongA(control, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (CanTakeFocus(child)) return child;
  }
  return nullptr;
}

// The next (or previous) tab stop after `from`, wrapping around.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  std::vector<HWND> stops;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (CanTakeFocus(child) || child == from) stops.push_back(child);
  }
  if (stops.empty()) return nullptr;
  size_t at = 0;
  while (at < stops.size() && stops[at] != from) ++at;
  for (size_t step = 1; step <= stops.size(); ++step) {
    size_t index = at == stops.size() ? (backwards ? stops.size() - step : step - 1)
                                      : (backwards ? (at + stops.size() - step) : (at + step)) % stops.size();
    if (index < stops.size() && CanTakeFocus(stops[index])) return stops[index];
  }
  return nullptr;
}

char MnemonicOf(HWND control) {
  char text[512];
  DefWindowProcA(control, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  for (const char *walk = text; *walk != '\0'; ++walk) {
    if (*walk != '&') continue;
    if (walk[1] == '&') {
      ++walk;
      continue;
    }
    return static_cast<char>(std::toupper(static_cast<unsigned char>(walk[1])));
  }
  return 0;
}

bool IsPushButton(HWND control) {
  char className[32];
  GetClassNameA(control, className, sizeof(className));
  return std::strcmp(className, "Button") == 0;
}

void Click(HWND dialog, HWND button) {
  if (!IsWindowEnabled(button)) return;
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button) & 0xFFFF) | (BN_CLICKED << 16),
               reinterpret_cast<LPARAM>(button));
}

// Alt+letter, or the bare letter while a button has the focus: the control whose text marks it.
bool Mnemonic(HWND dialog, char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || MnemonicOf(child) != letter) continue;
    if (IsPushButton(child)) {
      if (!IsWindowEnabled(child)) return true;
      SetFocus(child);
      Click(dialog, child);
      return true;
    }
    // A label's mnemonic moves to the control after it.
    HWND next = NextTabStop(dialog, child, false);
    if (next != nullptr) SetFocus(next);
    return true;
  }
  return false;
}

}  // namespace

INT_PTR afx::RunModal(CDialog &self, const DialogTemplate &record, HWND owner) {
  if (!afx::EnsureGui()) return -1;
  const DialogTemplate *dialogTemplate = &record;

  QFont font = afx::DialogFont(dialogTemplate->fontName, dialogTemplate->pointSize);
  int baseX = 0;
  int baseY = 0;
  afx::BaseUnits(font, &baseX, &baseY);
  auto x = [baseX](int units) { return MulDiv(units, baseX, 4); };
  auto y = [baseY](int units) { return MulDiv(units, baseY, 8); };

  g_afxCreatingWindow = &self;
  HWND dialog = CreateWindowExA(dialogTemplate->exStyle, "#32770", dialogTemplate->caption,
                                dialogTemplate->style & ~WS_VISIBLE, 0, 0, x(dialogTemplate->cx), y(dialogTemplate->cy),
                                owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  g_afxCreatingWindow = nullptr;
  afx::Peer *peer = afx::PeerOf(dialog);
  if (dialog == nullptr || peer == nullptr || self.m_hWnd != dialog) {
    if (dialog != nullptr) ::DestroyWindow(dialog);
    return -1;
  }
  peer->dialogFont = font;
  peer->baseX = baseX;
  peer->baseY = baseY;
  peer->widget->setFont(font);
  for (int i = 0; i < dialogTemplate->itemCount; ++i) {
    const DialogItemTemplate &item = dialogTemplate->items[i];
    HWND control = CreateWindowExA(
        item.exStyle, item.className, item.text, item.style, x(item.x), y(item.y), x(item.cx), y(item.cy), dialog,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), GetModuleHandleA(nullptr), nullptr);
    if (control == nullptr) continue;
    if ((item.style & SS_TYPEMASK) == SS_BITMAP && std::strcmp(item.className, "Static") == 0 && item.imageId != 0) {
      HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(item.imageId));
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    }
    if (std::strcmp(item.className, "Button") == 0 && (item.style & 0xF) == BS_DEFPUSHBUTTON && peer->defaultId == 0) {
      peer->defaultId = item.id;
    }
  }

  // Centred on the owner, or on the screen for the main window.
  QWidget *widget = peer->widget;
  afx::Peer *ownerPeer = afx::PeerOf(owner);
  QRect area =
      ownerPeer != nullptr && !ownerPeer->widget.isNull()
          ? QRect(ownerPeer->widget->mapToGlobal(QPoint(0, 0)), ownerPeer->widget->size())
          : (QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1024, 768));
  widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));

  if (owner != nullptr) ::EnableWindow(owner, FALSE);
  HWND firstStop = FirstTabStop(dialog);
  LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), 0);
  if (setFocus && IsWindow(dialog)) {
    HWND stop = FirstTabStop(dialog);
    if (stop != nullptr) ::SetFocus(stop);
  }
  // A modal dialog is shown by its modal loop, whether its template says WS_VISIBLE or not.
  if (!self.m_bEnded && IsWindow(dialog)) {
    ::ShowWindow(dialog, SW_SHOWNORMAL);
    HWND focus = ::GetFocus();
    afx::Peer *focusPeer = afx::PeerOf(focus);
    if (focusPeer != nullptr && !focusPeer->widget.isNull()) focusPeer->widget->setFocus(Qt::OtherFocusReason);
  }
  if (!self.m_bEnded && IsWindow(dialog)) {
    afx::NotifyDialogShown(dialog);
    self.m_bInModalLoop = true;
    afx::RunLoopUntil(&self.m_bEnded);
    self.m_bInModalLoop = false;
  }

  if (owner != nullptr && IsWindow(owner)) {
    ::EnableWindow(owner, TRUE);
    afx::Peer *back = afx::PeerOf(owner);
    if (back != nullptr && !back->widget.isNull()) back->widget->activateWindow();
  }
  if (IsWindow(dialog)) {
    ::ShowWindow(dialog, SW_HIDE);
    ::DestroyWindow(dialog);  // later sends to it fail at once instead of waiting
  }
  return self.m_nModalResult;
}

BOOL CDialog::IsDialogMessage(MSG *message) {
  HWND dialog = m_hWnd;
  HWND focus = ::GetFocus();
  if (focus != dialog && !IsChild(dialog, focus)) focus = nullptr;
  const UINT code =
      focus != nullptr
          ? static_cast<UINT>(::SendMessageA(focus, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message)))
          : 0;
  const WPARAM key = message->wParam;
  switch (message->message) {
    case WM_SYSKEYDOWN:
      if (key == VK_SPACE) {
        if (GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) ::SendMessageA(dialog, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return TRUE;
      }
      if (key == VK_F4) {
        ::SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
      }
      if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        Mnemonic(dialog, static_cast<char>(key));
        return TRUE;
      }
      return FALSE;
    case WM_CHAR:
      if ((code & DLGC_BUTTON) && std::isalnum(static_cast<int>(key)) && GetKeyState(VK_CONTROL) >= 0) {
        return Mnemonic(dialog, static_cast<char>(key)) ? TRUE : FALSE;
      }
      return FALSE;
    case WM_KEYDOWN:
      switch (key) {
        case VK_TAB: {
          if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
          HWND next = NextTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0);
          if (next != nullptr) ::SetFocus(next);
          return TRUE;
        }
        case VK_RETURN: {
          if (code & DLGC_WANTALLKEYS) return FALSE;
          if (focus != nullptr && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            Click(dialog, focus);
            return TRUE;
          }
          LRESULT defaultId = ::SendMessageA(dialog, DM_GETDEFID, 0, 0);
          int id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
          HWND button = ::GetDlgItem(dialog, id);
          if (button == nullptr || ::IsWindowEnabled(button)) {
            ::SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(id & 0xFFFF) | (BN_CLICKED << 16),
                           reinterpret_cast<LPARAM>(button));
          }
          return TRUE;
        }
        case VK_ESCAPE:
          if (code & DLGC_WANTALLKEYS) return FALSE;
          ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
        case VK_F1: ::PostMessageA(dialog, WM_COMMAND, ID_HELP, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
