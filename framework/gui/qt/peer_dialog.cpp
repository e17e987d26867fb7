// The dialog ("#32770"): a top-level widget whose title bar, close box and window-manager moves
// go the Win32 way, with the default push button, the icons and the system menu.
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QWindow>

#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/menu.h"

namespace afx {
namespace {

LPARAM PointParam(const QPoint &point) {
  // Packs x into the low word and y into the high word, each cut to 16 bits, as WM_CONTEXTMENU's
  // lParam; Answer reads them back as signed shorts, so a point at x = -5 stays -5.
  return static_cast<LPARAM>((point.x() & 0xFFFF) | ((point.y() & 0xFFFF) << 16));
}

class DialogWidget : public QWidget {
 public:
  // The HWND is attached later by CreatePeer; until then HwndOf(this) is null, which the handlers
  // below check or pass on.
  DialogWidget(QWidget *owner, Qt::WindowFlags flags) : QWidget(owner, flags) { setProperty(kDialogProperty, true); }

 protected:
  void closeEvent(QCloseEvent *event) override {
    // The window manager's close goes the Win32 way; the dialog decides and ends itself.
    event->ignore();
    // This goes through WM_SYSCOMMAND to WM_CLOSE, which posts IDCANCEL. Ignoring the event keeps
    // the widget shown until the dialog ends itself.
    SendMessageA(HwndOf(this), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void contextMenuEvent(QContextMenuEvent *event) override {
    // The menu keys arrive as key messages; a platform's own menu event for them would be a second.
    if (event->reason() == QContextMenuEvent::Keyboard) return;
    if (childAt(event->pos()) != nullptr) return;  // controls keep their own right click
    // wParam is the dialog itself and the point is the click's place on the screen, so Answer
    // places the menu at the pointer.
    SendMessageA(HwndOf(this), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(HwndOf(this)), PointParam(event->globalPos()));
  }
  void changeEvent(QEvent *event) override {
    HWND window = HwndOf(this);
    if (event->type() == QEvent::WindowStateChange && window != nullptr) {
      // The window is changed only when Qt's minimized state and the Win32 iconic state disagree,
      // so a change that began with ShowWindow, and came back through ShowStyle, is not sent
      // again.
      if (isMinimized() != (IsIconic(window) != FALSE)) ShowWindow(window, isMinimized() ? SW_MINIMIZE : SW_RESTORE);
    } else if (event->type() == QEvent::ActivationChange && window != nullptr) {
      // lParam, the other window of the activation, is always 0 here.
      SendMessageA(window, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
    }
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent *event) override {
    HWND window = HwndOf(this);
    // The dialog's WM_PAINT handling runs on every Qt paint, before Qt draws the widget.
    if (window != nullptr) SendMessageA(window, WM_PAINT, 0, 0);
    QWidget::paintEvent(event);
  }
};

class DialogPeer : public Peer {
 public:
  using Peer::Peer;

  // Peer::Created is not called: the top-level window gets no geometry, enabled state or
  // visibility here, only its fixed size; ShowStyle later decides whether it shows.
  void Created(const CREATESTRUCTA &create) override { widget->setFixedSize(create.cx, create.cy); }

  void ShowText(const QString &text) override { widget->setWindowTitle(text); }

  void ShowStyle(LONG_PTR style) override {
    // Modality is Qt's for top-level windows: a disabled owner stays drawn as it is.
    const bool visible = (style & WS_VISIBLE) != 0;
    const bool iconic = (style & WS_MINIMIZE) != 0;
    // The order matters: hidden wins over minimized, and only a window that becomes shown is
    // raised and activated, so a style update on a dialog that is already visible changes nothing.
    if (!visible) {
      widget->hide();
    } else if (iconic && !widget->isMinimized()) {
      widget->showMinimized();
    } else if (!iconic && widget->isMinimized()) {
      widget->showNormal();
    } else if (!widget->isVisible()) {
      widget->show();
      widget->raise();
      widget->activateWindow();
    }
  }

  // Only the size follows the rect; its position is left to the window manager.
  void ShowPlace(const QRect &rect) override { widget->setFixedSize(rect.size()); }

  UINT ColorRequest(LONG_PTR) const override { return WM_CTLCOLORDLG; }
  // The dialog answers its own colour request, not its parent, which a top-level dialog may lack.
  HWND ColorAnswerer() const override { return hwnd; }

  std::optional<LRESULT> Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_CLOSE:
        // Posted rather than sent, so the close message ends first. lParam is the IDCANCEL
        // control, or null when the dialog has none.
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
      // The low four bits of a system command are masked off before it is matched.
      case WM_SYSCOMMAND: SystemCommand(wParam & 0xFFF0); return 0;
      case WM_CONTEXTMENU: {
        if ((GetWindowLongA(hwnd, GWL_STYLE) & WS_SYSMENU) == 0) return 0;
        // Signed shorts keep points left of or above the primary screen negative; (-1, -1) is the
        // keyboard's marker.
        QPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (at == QPoint(-1, -1)) {
          // From the keyboard: below the focused control's left corner, or at the window's.
          Peer *focus = IsChild(hwnd, GetFocus()) ? PeerOf(GetFocus()) : nullptr;
          at = focus != nullptr && !focus->widget.isNull()
                   ? focus->widget->mapToGlobal(QPoint(0, focus->widget->height()))
                   : widget->mapToGlobal(QPoint(0, 0));
        }
        ShowSystemMenuAt(at);
        return 0;
      }
      case DM_GETDEFID:
        // The id goes in the low word and DC_HASDEFID in the high word; with no id set the answer
        // is 0.
        return m_defaultId != 0 ? static_cast<LRESULT>((m_defaultId & 0xFFFF) | (DC_HASDEFID << 16)) : 0;
      // Only the id is stored; no button's drawing changes here.
      case DM_SETDEFID: m_defaultId = static_cast<int>(wParam); return TRUE;
      case WM_SETICON: {
        // Every wParam other than ICON_BIG fills the small slot.
        HICON &slot = wParam == ICON_BIG ? m_bigIcon : m_smallIcon;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        // The big icon is shown when there is one, else the small one; the handle that was
        // replaced is returned.
        widget->setWindowIcon(IconOfHandle(m_bigIcon != nullptr ? m_bigIcon : m_smallIcon));
        return reinterpret_cast<LRESULT>(previous);
      }
      case WM_ERASEBKGND:
      // Nonzero says the erase is done; the widget's auto-filled background stands for it.
      case WM_ICONERASEBKGND: return 1;
      default: return std::nullopt;
    }
  }

 private:
  void SystemCommand(WPARAM command) {
    switch (command) {
      case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
      case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
      case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
      case SC_MOVE:
        // The window manager takes over the drag; a widget that has never been shown has no window
        // handle.
        if (widget->windowHandle() != nullptr) widget->windowHandle()->startSystemMove();
        break;
      case SC_KEYMENU: ShowSystemMenuAt(widget->mapToGlobal(QPoint(0, 0))); break;
      default: break;
    }
  }

  void ShowSystemMenuAt(const QPoint &at) {
    const UINT chosen = TrackSystemMenu(hwnd, at);
    // The chosen command goes back through WM_SYSCOMMAND, so it lands in SystemCommand. It is sent
    // only if the window still exists, since it may have been destroyed while the menu was open.
    if (chosen != 0 && IsWindow(hwnd)) SendMessageA(hwnd, WM_SYSCOMMAND, chosen, 0);
  }

  // 0 means no default id has been set.
  int m_defaultId = 0;
  HICON m_bigIcon = nullptr;
  HICON m_smallIcon = nullptr;
};

}  // namespace

std::unique_ptr<Peer> MakeDialogPeer(HWND window, const CREATESTRUCTA &create, QWidget *owner) {
  const DWORD style = static_cast<DWORD>(create.style);
  // With an owner the widget is a Qt dialog of that window; without one it is a window of its own.
  Qt::WindowFlags flags = owner != nullptr ? Qt::Dialog : Qt::Window;
  // CustomizeWindowHint drops Qt's default title-bar buttons, so only the buttons the style asks
  // for appear.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  auto *widget = new DialogWidget(owner, flags);
  // Window modality blocks only the owner's window, not the whole application.
  if (owner != nullptr) widget->setWindowModality(Qt::WindowModal);
  // A close never deletes the widget; DestroyPeer does that.
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  widget->setAutoFillBackground(true);
  return std::make_unique<DialogPeer>(window, widget);
}

}  // namespace afx
