// The framework's window hooks over Qt: every window of the framework's classes has AfxWndProc as
// its procedure from its creation on, and a Qt widget (its peer) from WM_CREATE to WM_NCDESTROY.
#include "framework/gui/qt/qt_host.h"

namespace afx {

void WindowCreated(HWND window, const CREATESTRUCTA *create) { CreatePeer(window, create); }

BOOL RouteToFramework(HWND window) { return IsWindow(window); }

LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PeerDefaultProc(window, message, wParam, lParam);
}

void WindowGone(HWND window) { DestroyPeer(window); }

}  // namespace afx
