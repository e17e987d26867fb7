// The dialog keys over Qt: Tab and Shift+Tab between tab stops, Enter on the focused or default
// button, Escape, F1, Alt+Space, Alt+F4 and the mnemonics.
#include "framework/gui/dialog.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "framework/gui/app.h"
#include "win32/input.h"
#include "win32/menu.h"

namespace {

// The control's own styles: before the dialog is shown its controls are not visible yet.
bool CanTakeFocus(HWND control) {
  LONG_PTR style = GetWindowLongA(control, GWL_STYLE);
  return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The next (or previous) tab stop after `from`, wrapping around.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  // The starting window `from` is kept even when it cannot take focus, so that the search knows
  // where to start.
  std::vector<HWND> stops;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (CanTakeFocus(child) || child == from) stops.push_back(child);
  }
  if (stops.empty()) return nullptr;
  // If `from` is not in the list, `at` equals its size. A forward search then starts at the first
  // stop (step - 1 = 0), and a backward one at the last.
  size_t at = 0;
  while (at < stops.size() && stops[at] != from) ++at;
  for (size_t step = 1; step <= stops.size(); ++step) {
    size_t index = at == stops.size() ? (backwards ? stops.size() - step : step - 1)
                                      : (backwards ? (at + stops.size() - step) : (at + step)) % stops.size();
    // Each candidate is checked again because the list may hold `from`, which can fail
    // CanTakeFocus.
    if (index < stops.size() && CanTakeFocus(stops[index])) return stops[index];
  }
  return nullptr;
}

char MnemonicOf(HWND control) {
  char text[512];
  // DefWindowProcA reads the text the window layer keeps, without calling the control's own
  // procedure.
  DefWindowProcA(control, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  for (const char *walk = text; *walk != '\0'; ++walk) {
    if (*walk != '&') continue;
    // A doubled ampersand is a literal `&`, so "Save && &Quit" yields 'Q'.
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
  // Every window of class Button matches, whatever its button style.
  return std::strcmp(className, "Button") == 0;
}

void Click(HWND dialog, HWND button) {
  if (!IsWindowEnabled(button)) return;
  // The control id goes in the low word of wParam and BN_CLICKED in the high word, as the parent's
  // WM_COMMAND handling expects.
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(button) & 0xFFFF) | (BN_CLICKED << 16),
               reinterpret_cast<LPARAM>(button));
}

// Alt+letter, or the bare letter while a button has the focus: the control whose text marks it.
bool Mnemonic(HWND dialog, char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || MnemonicOf(child) != letter) continue;
    if (IsPushButton(child)) {
      // A disabled button still uses up its mnemonic, so the search stops here.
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

BOOL CDialog::IsDialogMessage(MSG *message) {
  HWND dialog = m_hWnd;
  HWND focus = ::GetFocus();
  // If the focus is outside this dialog, it counts as none, and the dialog code stays 0.
  if (focus != dialog && !IsChild(dialog, focus)) focus = nullptr;
  const UINT code =
      focus != nullptr
          ? static_cast<UINT>(::SendMessageA(focus, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message)))
          : 0;
  const WPARAM key = message->wParam;
  switch (message->message) {
    case WM_SYSKEYDOWN:
      if (key == VK_SPACE) {
        // Alt+Space is consumed even when the dialog has no WS_SYSMENU.
        if (GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) ::SendMessageA(dialog, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return TRUE;
      }
      if (key == VK_F4) {
        ::SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
      }
      // Alt with a letter or digit is always consumed, whether or not a control has that mnemonic.
      if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        Mnemonic(dialog, static_cast<char>(key));
        return TRUE;
      }
      return FALSE;
    case WM_CHAR:
      // A bare letter or digit counts as a mnemonic only while a button has the focus and Ctrl is
      // up. An unmatched character goes on to the control.
      if ((code & DLGC_BUTTON) && std::isalnum(static_cast<int>(key)) && GetKeyState(VK_CONTROL) >= 0) {
        return Mnemonic(dialog, static_cast<char>(key)) ? TRUE : FALSE;
      }
      return FALSE;
    case WM_KEYDOWN:
      switch (key) {
        case VK_TAB: {
          // Controls that ask for Tab or for all keys keep it.
          if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
          HWND next = NextTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0);
          if (next != nullptr) ::SetFocus(next);
          return TRUE;
        }
        case VK_RETURN: {
          if (code & DLGC_WANTALLKEYS) return FALSE;
          // Enter clicks a focused push button before the dialog's default button is tried.
          if (focus != nullptr && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            Click(dialog, focus);
            return TRUE;
          }
          LRESULT defaultId = ::SendMessageA(dialog, DM_GETDEFID, 0, 0);
          // DC_HASDEFID in the high word marks the low word as the default button's id. Otherwise
          // IDOK is used.
          int id = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
          HWND button = ::GetDlgItem(dialog, id);
          // The command is still sent when no control has that id, with a null lParam. It is held
          // back only when the button exists and is disabled.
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
        // Posted rather than sent, so the help command runs after this key has been handled.
        case VK_F1: ::PostMessageA(dialog, WM_COMMAND, ID_HELP, 0); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}
