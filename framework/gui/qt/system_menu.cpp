// The system menu: a Linux window manager owns the title bar's menu, so the dialog shows the
// window's Win32 system menu itself (Alt+Space, right click on its background, and Shift+F10 or
// the Menu key, which desktops leave to the application when they keep Alt+Space).
#include <QAction>
#include <QApplication>
#include <QMenu>

#include "framework/gui/qt/qt_host.h"
#include "win32/menu.h"

namespace afx {

UINT TrackSystemMenu(HWND dialog, const QPoint &at) {
  HMENU systemMenu = GetSystemMenu(dialog, FALSE);
  Peer *peer = PeerOf(dialog);
  // One popup at a time, as the platform's menu mode has.
  if (systemMenu == nullptr || peer == nullptr || peer->widget.isNull() || QApplication::activePopupWidget() != nullptr)
    return 0;
  QMenu menu(peer->widget);
  const int count = GetMenuItemCount(systemMenu);
  for (int i = 0; i < count; ++i) {
    UINT state = GetMenuState(systemMenu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      menu.addSeparator();
      continue;
    }
    char text[256] = {};
    GetMenuStringA(systemMenu, static_cast<UINT>(i), text, sizeof(text), MF_BYPOSITION);
    QAction *action = menu.addAction(ToQt(text));
    action->setData(GetMenuItemID(systemMenu, i));
    action->setEnabled((state & (MF_GRAYED | MF_DISABLED)) == 0);
  }
  menu.setProperty(kMenuPointProperty, at);
  QAction *chosen = menu.exec(at);
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

}  // namespace afx
