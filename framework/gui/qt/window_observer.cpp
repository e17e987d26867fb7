// The window layer tells what changed in a window of the GUI thread; its peer follows.
#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/hooks.h"

namespace afx {
namespace {

void WindowObserver(HWND window, int change) {
  if (!OnGuiThread()) return;  // only the GUI thread's windows have widgets
  Peer *peer = PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return;
  QWidget *widget = peer->widget;
  switch (change) {
    case WIN32_CHANGED_TEXT:
      ShowWindowText(peer);
      NameAfterLabel(window);
      break;
    case WIN32_CHANGED_STYLE:
      peer->ShowStyle(GetWindowLongA(window, GWL_STYLE));
      widget->update();
      break;
    case WIN32_CHANGED_GEOMETRY: {
      RECT rect{};
      GetWindowRect(window, &rect);
      peer->ShowPlace(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
      break;
    }
    case WIN32_CHANGED_ZORDER:
      // Qt draws later siblings on top; the first window in win32's order is the top one.
      if (GetWindow(window, GW_HWNDPREV) == nullptr)
        widget->raise();
      else if (GetWindow(window, GW_HWNDNEXT) == nullptr)
        widget->lower();
      NameForScreenReaders(peer);
      NameForScreenReaders(PeerOf(GetWindow(window, GW_HWNDNEXT)));
      break;
    case WIN32_CHANGED_FOCUS:
      if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
      break;
    case WIN32_CHANGED_INVALIDATED:
      widget->update();
      for (QWidget *child : widget->findChildren<QWidget *>()) child->update();
      break;
    default: break;
  }
}

}  // namespace

void ObserveWindows(bool on) { Win32SetWindowObserver(on ? WindowObserver : nullptr); }

}  // namespace afx
