// The system menu: a Linux window manager owns the title bar's menu, so the dialog shows the
// window's Win32 system menu itself (Alt+Space, right click on its background, and Shift+F10 or
// the Menu key, which desktops leave to the application when they keep Alt+Space).
#include <QAction>
#include <QMenu>

#include "framework/gui/qt/qt_host.h"
#include "win32/menu.h"

namespace afx {

QMenu *&OpenMenu() {
  static QMenu *menu = nullptr;
  return menu;
}

QPoint &OpenMenuPoint() {
  static QPoint point;
  return point;
}

unsigned &ChosenMenuId() {
  static unsigned id = 0;
  return id;
}

void ShowSystemMenu(HWND dialog, int screenX, int screenY) {
  HMENU systemMenu = GetSystemMenu(dialog, FALSE);
  Peer *peer = PeerOf(dialog);
  if (systemMenu == nullptr || peer == nullptr || peer->widget.isNull() || OpenMenu() != nullptr) return;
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
  OpenMenu() = &menu;
  OpenMenuPoint() = QPoint(screenX, screenY);
  ChosenMenuId() = 0;
  QAction *chosen = menu.exec(QPoint(screenX, screenY));
  OpenMenu() = nullptr;
  UINT id = chosen != nullptr ? chosen->data().toUInt() : ChosenMenuId();
  ChosenMenuId() = 0;
  if (id != 0 && IsWindow(dialog)) SendMessageA(dialog, WM_SYSCOMMAND, id, 0);
}

}  // namespace afx
