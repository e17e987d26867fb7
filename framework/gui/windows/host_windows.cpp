// The framework's window hooks over the system's own windows: the dialogs and controls are the
// system's classes, and a window gets AfxWndProc when its CWnd takes it over (the procedure it
// had stays its default procedure).
#include <unordered_map>

#include <cstring>

#include "framework/gui/backend.h"
#include "framework/gui/shown_text.h"
#include "framework/gui/wnd.h"

namespace {

// The procedure each taken-over window had; only the GUI thread touches it.
std::unordered_map<HWND, WNDPROC> &FormerProcedures() {
  static auto *procedures = new std::unordered_map<HWND, WNDPROC>();
  return *procedures;
}

}  // namespace

namespace afx {

void SetProgramArguments(int, char **) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
}

// Message boxes of other threads are the system's own and need nothing from the GUI thread.
void BeginShutdown() {}
void EndGui() {}
bool NoDisplay() { return false; }
// The system's boxes use the system's own buttons.
void InterfaceLanguageChanged() {}

const char *LanguageFontFace(const char *face) {
  static char systemFace[LF_FACESIZE * 3] = "";
  if (std::strcmp(AfxInterfaceLanguage(), "ja") != 0) return face;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return face;
  if (WideCharToMultiByte(CP_UTF8, 0, metrics.lfMessageFont.lfFaceName, -1, systemFace, sizeof systemFace, nullptr,
                          nullptr) <= 0)
    return face;
  return systemFace;
}

void WindowCreated(HWND, const CREATESTRUCTA *) {}

BOOL RouteToFramework(HWND window) {
  if (!IsWindow(window)) return FALSE;
  auto &former = FormerProcedures();
  if (former.count(window) != 0) return TRUE;
  auto previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (previous == nullptr) return FALSE;
  former[window] = previous;
  return TRUE;
}

LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto found = FormerProcedures().find(window);
  if (found == FormerProcedures().end()) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(found->second, window, message, wParam, lParam);
}

void WindowGone(HWND window) {
  auto &former = FormerProcedures();
  auto found = former.find(window);
  if (found == former.end()) return;
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second));
  former.erase(found);
}

// The modal loops look at their flag after each message; a posted nothing makes them look now.
void WakeLoops() { PostMessageA(nullptr, WM_NULL, 0, 0); }

}  // namespace afx
