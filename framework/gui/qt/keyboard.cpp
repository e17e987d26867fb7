// Keys reach the program as Win32 key messages: each press is offered to PreTranslateMessage of
// the focused window and its parents (where the dialog keys live), then to the focused control's
// procedure; only when that procedure lets the key reach its default does the widget act on it.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/wnd.h"
#include "win32/input.h"
#include "win32/input_host.h"

namespace afx {
namespace {

// The key messages being delivered on this thread, innermost first: a handler may hand other
// keys to other windows before it lets its own reach the default.
struct Delivery {
  HWND target;
  UINT message;
  bool reachedWidget;
  Delivery *outer;
};
thread_local Delivery *t_deliveries = nullptr;

int VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Menu: return VK_APPS;
    default: return 0;
  }
}

void FeedModifiers(Qt::KeyboardModifiers modifiers) {
  Win32SetKeyState(VK_CONTROL, (modifiers & Qt::ControlModifier) != 0);
  Win32SetKeyState(VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0);
  Win32SetKeyState(VK_MENU, (modifiers & Qt::AltModifier) != 0);
}

HWND TopLevelOf(HWND window) {
  HWND top = window;
  while (top != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD) && GetParent(top) != nullptr)
    top = GetParent(top);
  return top;
}

class KeyFilter : public QObject {
 public:
  bool eventFilter(QObject *object, QEvent *event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Our windows take every key as a key press; Qt's own shortcuts (mnemonics) never fire.
        if (object->isWidgetType() && HwndOf(static_cast<QWidget *>(object)) != nullptr) {
          event->accept();
          return true;
        }
        return false;
      case QEvent::KeyPress:
        return object->isWidgetType() && Press(static_cast<QWidget *>(object), static_cast<QKeyEvent *>(event));
      case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        FeedModifiers(key->modifiers());
        int vk = VirtualKeyOf(key->key());
        if (vk != 0) Win32SetKeyState(vk, false);
        return false;
      }
      case QEvent::ApplicationDeactivate: Win32ResetKeyState(); return false;
      default: return false;
    }
  }

 private:
  bool Press(QWidget *widget, QKeyEvent *event) {
    // A key that a widget ignores travels on to its parents as the same event: act on it once.
    if (event == m_lastEvent && m_lastReceiver != nullptr && widget != m_lastReceiver &&
        widget->isAncestorOf(m_lastReceiver)) {
      return false;
    }
    m_lastEvent = event;
    m_lastReceiver = widget;
    HWND target = HwndOf(widget);
    if (target == nullptr) return false;
    FeedModifiers(event->modifiers());
    const int vk = VirtualKeyOf(event->key());
    if (vk == 0) return false;
    Win32SetKeyState(vk, true);
    if (vk == VK_TAB && event->key() == Qt::Key_Backtab) Win32SetKeyState(VK_SHIFT, true);
    const bool alt = (event->modifiers() & Qt::AltModifier) && !(event->modifiers() & Qt::ControlModifier);
    MSG message{};
    message.hwnd = target;
    message.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    message.wParam = static_cast<WPARAM>(vk);
    message.lParam = 1;
    const HWND top = TopLevelOf(target);
    if (CWnd::WalkPreTranslateTree(top, &message)) return true;
    if (alt) return true;  // Alt with a key no one took does nothing
    if (!DeliverKey(target, WM_KEYDOWN, static_cast<WPARAM>(vk)) || !IsWindow(target)) return true;
    const QString text = event->text();
    if (!text.isEmpty() && text[0].unicode() < 256 && vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE) {
      MSG character = message;
      character.message = WM_CHAR;
      character.wParam = text[0].unicode();
      if (CWnd::WalkPreTranslateTree(top, &character)) return true;
      if (!DeliverKey(target, WM_CHAR, character.wParam) || !IsWindow(target)) return true;
    }
    return false;  // the widget's own handling (typing, moving in a list, Space on a button)
  }

  const QEvent *m_lastEvent = nullptr;
  QPointer<QWidget> m_lastReceiver;
};

}  // namespace

bool DeliverKey(HWND target, UINT message, WPARAM key) {
  Delivery delivery{target, message, false, t_deliveries};
  t_deliveries = &delivery;
  SendMessageA(target, message, key, 1);
  t_deliveries = delivery.outer;
  return delivery.reachedWidget;
}

void KeyReachesWidget(HWND window, UINT message) {
  for (Delivery *walk = t_deliveries; walk != nullptr; walk = walk->outer) {
    if (walk->target == window && walk->message == message) {
      walk->reachedWidget = true;
      return;
    }
  }
}

void InstallKeyboard() {
  static KeyFilter *filter = new KeyFilter();
  qApp->installEventFilter(filter);
  // A click moves Qt's focus; the window layer's focus follows, so the dialog keys (Enter on the
  // focused button) act on what the user sees focused.
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
    HWND window = HwndOf(now);
    Peer *peer = PeerOf(window);
    if (peer != nullptr && peer->widget == now && GetFocus() != window) SetFocus(window);
  });
}

}  // namespace afx
