// What tests and the screenshot switch see of the windows, and how they press and click.
#include "framework/gui/test_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/temporaries.h"
#include "win32/hooks.h"
#include "win32/kernel.h"

namespace {

// Allocated once and never freed, so the hook stays usable after other statics are destroyed; it
// is empty until FrameworkSetDialogShownHook sets it.
std::function<void(HWND)> &DialogShownHook() {
  static auto *hook = new std::function<void(HWND)>();
  return *hook;
}

// Null when the window has no peer, when its widget is gone, or when the widget is not a
// QLineEdit, because qobject_cast gives null for a null pointer or another class.
QLineEdit *EditOf(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  return peer != nullptr ? qobject_cast<QLineEdit *>(peer->widget.data()) : nullptr;
}

// The edit's own description of its frame, which only the edit and its subclasses may ask for.
struct EditOptions : QLineEdit {
  // Naming the member through the derived struct is what lets C++ reach the protected
  // QLineEdit::initStyleOption, and the pointer is then applied to a plain QLineEdit.
  static void Of(const QLineEdit *edit, QStyleOptionFrame *options) {
    (edit->*(&EditOptions::initStyleOption))(options);
  }
};

// Packs the colour as COLORREF, red in the low byte: red 255, green 128, blue 0 gives 0x000080FF.
COLORREF FromColor(const QColor &colour) {
  return static_cast<COLORREF>(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

}  // namespace

namespace afx {
void NotifyDialogShown(HWND dialog) {
  // An empty std::function tests false, so no hook means no call.
  if (DialogShownHook()) DialogShownHook()(dialog);
}
}  // namespace afx

// Passing an empty function turns the hook off again.
void FrameworkSetDialogShownHook(std::function<void(HWND dialog)> hook) { DialogShownHook() = std::move(hook); }

// done is checked before every round, so a condition that is already true returns true without
// pumping. The time is checked only after done fails, so a wait can overrun by one round. While
// the Qt GUI runs, Qt's events are processed; otherwise the win32 queue is pumped.
bool FrameworkPumpUntil(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    if (afx::GuiRunning()) {
      afx::RequestPump();
      // Each round processes events for at most 20 ms before done is asked again.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(2);
    } else {
      Win32PumpMessages(nullptr);
      Sleep(5);
    }
  }
  return true;
}

// Returns false and leaves look untouched when the window has no live widget or look is null. The
// palette roles read depend on the kind of widget: edits and lists use Base/Text, buttons use
// Button/ButtonText, and the rest use Window/WindowText.
bool FrameworkLookOf(HWND window, FrameworkControlLook *look) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull() || look == nullptr) return false;
  QWidget *widget = peer->widget;
  afx::ApplyColors(peer);  // the colours its next paint asks for
  QPalette::ColorRole background = QPalette::Window;
  QPalette::ColorRole foreground = QPalette::WindowText;
  if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
    look->text = afx::FromQt(edit->text());
    background = QPalette::Base;
    foreground = QPalette::Text;
  } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
    look->text = afx::FromQt(button->text());
    background = QPalette::Button;
    foreground = QPalette::ButtonText;
  } else if (auto *label = qobject_cast<QLabel *>(widget)) {
    look->text = afx::FromQt(label->text());
  } else if (auto *list = qobject_cast<QListWidget *>(widget)) {
    look->text.clear();
    // Each item is followed by a newline: items "a" and "b" give "a\nb\n", and an empty list gives
    // "".
    for (int i = 0; i < list->count(); ++i) look->text += afx::FromQt(list->item(i)->text()) + "\n";
    background = QPalette::Base;
    foreground = QPalette::Text;
  } else {
    // Only a top-level window reports its title; any other widget reports "".
    look->text = afx::FromQt(widget->isWindow() ? widget->windowTitle() : QString());
  }
  // A disabled widget is read from the Disabled colour group, so the colours are the greyed ones
  // it paints with.
  QPalette::ColorGroup group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
  look->visible = widget->isVisible();
  look->enabled = widget->isEnabled();
  look->focused = widget->hasFocus();
  look->background = FromColor(widget->palette().color(group, background));
  look->foreground = FromColor(widget->palette().color(group, foreground));
  // QFontInfo reports the font actually matched, so the family and pixel size can differ from the
  // requested font; underline is read from the requested font.
  QFontInfo info(widget->font());
  look->fontFamily = afx::FromQt(info.family());
  look->fontPixelSize = info.pixelSize();
  look->fontBold = info.bold();
  look->fontUnderline = widget->font().underline();
  // Position relative to the parent widget.
  look->x = widget->x();
  look->y = widget->y();
  look->width = widget->width();
  look->height = widget->height();
  return true;
}

// Returns -1 for a window that is no edit. The result is the style's contents rectangle less the
// text margins, the 2-pixel side margins and the cursor width: contents 100, margins 0 and cursor
// 1 give 100 - 4 - 1 = 95.
int FrameworkEditTextRoom(HWND window) {
  QLineEdit *edit = EditOf(window);
  if (edit == nullptr) return -1;
  QStyleOptionFrame options;
  EditOptions::Of(edit, &options);
  QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &options, edit);
  contents = contents.marginsRemoved(edit->textMargins());
  // The edit keeps 2 pixels free on each side and room for its cursor after the text; a text any
  // wider scrolls, and its start is hidden.
  constexpr int kEditSideMargin = 2;
  int cursor = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit);
  return contents.width() - 2 * kEditSideMargin - cursor;
}

int FrameworkEditTextWidth(HWND window, const char *text) {
  QLineEdit *edit = EditOf(window);
  if (edit == nullptr || text == nullptr) return -1;
  // Measured in the edit's own font; -1 when the window is no edit or the text is null.
  return QFontMetrics(edit->font()).horizontalAdvance(afx::ToQt(text));
}

namespace {
// Same lookup as EditOf, for QLabel.
QLabel *LabelOf(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  return peer != nullptr ? qobject_cast<QLabel *>(peer->widget.data()) : nullptr;
}
}  // namespace

// The text goes through QString::toStdString (UTF-8); it is "" for any window that is no label.
std::string FrameworkStaticShownText(HWND window) {
  QLabel *label = LabelOf(window);
  return label != nullptr ? label->text().toStdString() : std::string();
}

int FrameworkStaticTextRoom(HWND window) {
  QLabel *label = LabelOf(window);
  // Contents width less the label's margin on both sides: 120 with a margin of 3 gives 114.
  return label != nullptr ? label->contentsRect().width() - 2 * label->margin() : -1;
}

int FrameworkStaticTextWidth(HWND window, const char *text) {
  QLabel *label = LabelOf(window);
  if (label == nullptr || text == nullptr) return -1;
  return QFontMetrics(label->font()).horizontalAdvance(afx::ToQt(text));
}

// Contents rectangle the style gives the button, less one PM_ButtonMargin; -1 when the window is
// no QPushButton.
int FrameworkButtonTextRoom(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  auto *button = peer != nullptr ? qobject_cast<QPushButton *>(peer->widget.data()) : nullptr;
  if (button == nullptr) return -1;
  // What the style leaves for the label inside the button's bevel.
  QStyleOptionButton option;
  option.initFrom(button);
  QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  return contents.width() - button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
}

int FrameworkButtonTextWidth(HWND window, const char *text) {
  afx::Peer *peer = afx::PeerOf(window);
  auto *button = peer != nullptr ? qobject_cast<QPushButton *>(peer->widget.data()) : nullptr;
  if (button == nullptr || text == nullptr) return -1;
  QString shown = afx::ToQt(text);
  // Removes each & that is followed by a character other than &, so "&Open" becomes "Open" and
  // "Save && Quit" becomes "Save & Quit". A trailing & stays.
  shown.remove(QRegularExpression("&(?=[^&])"));
  return QFontMetrics(button->font()).horizontalAdvance(shown);
}

std::string FrameworkAccessibleDescription(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  // "" when the window has no live widget.
  if (peer == nullptr || peer->widget.isNull()) return std::string();
  return peer->widget->accessibleDescription().toStdString();
}

bool FrameworkGrabWindow(HWND window, const char *path) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull() || path == nullptr) return false;
  // The path is decoded in the local 8-bit encoding, and the result is whether the PNG was
  // written.
  return peer->widget->grab().save(QString::fromLocal8Bit(path), "PNG");
}

// The target is the peer of win32's focus window, then Qt's focus widget, then the active window;
// with none of these nothing is sent. ShortcutOverride goes first, as Qt delivers a real key, so
// the widget can claim the key ahead of shortcuts.
void FrameworkPressKey(int qtKey, int qtModifiers, const char *text) {
  // The window with the keyboard focus as the program knows it: Qt's activation of a new
  // window may still be on its way.
  afx::Peer *focused = afx::PeerOf(GetFocus());
  QWidget *target =
      focused != nullptr && !focused->widget.isNull() ? focused->widget.data() : QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeWindow();
  if (target == nullptr) return;
  const auto modifiers = Qt::KeyboardModifiers(qtModifiers);
  // The key text is read as Latin-1.
  const QString keyText = text != nullptr ? QString::fromLatin1(text) : QString();
  QKeyEvent shortcut(QEvent::ShortcutOverride, qtKey, modifiers, keyText);
  QApplication::sendEvent(target, &shortcut);
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, keyText);
  QApplication::sendEvent(target, &press);
  // The press can move focus (Tab, for example), so the release goes to whichever widget has focus
  // afterwards, falling back to the first target.
  QWidget *now = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target;
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, keyText);
  QApplication::sendEvent(now, &release);
}

// Buttons are clicked through QAbstractButton::click. Any other widget gets a left press and
// release at its centre, sent straight to the widget rather than along the window-system path that
// FrameworkUserClick uses.
void FrameworkClick(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return;
  QWidget *widget = peer->widget;
  if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
    button->click();
    return;
  }
  // The centre in widget coordinates: an 80x24 widget gives (40, 12).
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Qt's own entry for input as the window system delivers it (exported by QtGui for its tests).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

// Delivers the click through qt_handleMouseEvent to the top-level QWindow, so Qt does its own
// hit-testing and modal blocking. The point is therefore given relative to the top-level widget.
void FrameworkUserClick(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return;
  QWidget *widget = peer->widget;
  QWindow *top = widget->window()->windowHandle();
  // A widget whose top level has no native window gets no click.
  if (top == nullptr) return;
  // Far apart in time, so two clicks never make a double click.
  static int timestamp = 0;
  // Successive presses are 10000 apart and each release comes 50 after its press: 10000/10050,
  // then 20000/20050, so the gap between clicks is 9950.
  timestamp += 10000;
  // Integer halves: an 81x25 widget gives (40, 12).
  const QPoint centre(widget->width() / 2, widget->height() / 2);
  const QPointF local = widget->mapTo(widget->window(), centre);
  const QPointF global = widget->mapToGlobal(centre);
  qt_handleMouseEvent(top, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                      timestamp);
  qt_handleMouseEvent(top, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                      timestamp + 50);
}

void FrameworkRightClick(HWND dialog, int x, int y) {
  afx::Peer *peer = afx::PeerOf(dialog);
  if (peer == nullptr || peer->widget.isNull()) return;
  QWidget *widget = peer->widget;
  // The deepest child under the point takes the event, or the dialog itself when there is none.
  // For a child at (10, 5), the dialog point (30, 20) becomes the local point (20, 15).
  QWidget *target = widget->childAt(x, y) != nullptr ? widget->childAt(x, y) : widget;
  const QPoint local = target->mapFrom(widget, QPoint(x, y));
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, widget->mapToGlobal(QPoint(x, y)));
  QApplication::sendEvent(target, &event);
}

// The popup menu open now (the system menu); Qt has one popup at a time.
static QMenu *OpenMenu() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }

// Returns false when no popup is open or when no enabled, non-separator action has data equal to
// id; the first match is chosen.
bool FrameworkChooseOpenMenuItem(UINT id) {
  QMenu *menu = OpenMenu();
  if (menu == nullptr) return false;
  for (QAction *action : menu->actions()) {
    if (!action->isSeparator() && action->data().toUInt() == id && action->isEnabled()) {
      // As the keyboard chooses: the item made current, then Enter.
      menu->setActiveAction(action);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
      return true;
    }
  }
  return false;
}

// Items follow the menu's order: a separator gives (0, ""), and a disabled item gets " (grayed)"
// after its text. Empty when no popup is open.
std::vector<std::pair<UINT, std::string>> FrameworkOpenMenuItems() {
  std::vector<std::pair<UINT, std::string>> items;
  QMenu *menu = OpenMenu();
  if (menu == nullptr) return items;
  for (QAction *action : menu->actions()) {
    if (action->isSeparator())
      items.emplace_back(0, "");
    else
      items.emplace_back(action->data().toUInt(),
                         afx::FromQt(action->text()) + (action->isEnabled() ? "" : " (grayed)"));
  }
  return items;
}

// Reads the global point stored on the menu under kMenuPointProperty and maps it into the window's
// coordinates; false when any argument or the menu is missing.
bool FrameworkOpenMenuPlace(HWND window, int *x, int *y) {
  afx::Peer *peer = afx::PeerOf(window);
  QMenu *menu = OpenMenu();
  if (menu == nullptr || peer == nullptr || peer->widget.isNull() || x == nullptr || y == nullptr) return false;
  const QPoint local = peer->widget->mapFromGlobal(menu->property(afx::kMenuPointProperty).toPoint());
  *x = local.x();
  *y = local.y();
  return true;
}

// Nothing runs if the GUI cannot be started. With qApp as context, the work runs on the GUI thread
// and is dropped if the application object is gone first.
void FrameworkAfter(int ms, std::function<void()> work) {
  if (!afx::EnsureGui()) return;
  QTimer::singleShot(ms, qApp, std::move(work));
}

size_t FrameworkTemporaryObjectCount() { return afx::TemporaryCount(); }

// repaint paints at once, unlike update, which only schedules a paint.
void FrameworkPaintNow(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer != nullptr && !peer->widget.isNull()) peer->widget->repaint();
}
