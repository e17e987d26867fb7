// What a screen reader sees of the windows, read through Qt's accessibility interfaces.
#include "framework/gui/test_accessibility.h"

#include <QAccessible>
#include <QWidget>

#include <mutex>

#include "framework/gui/qt/qt_host.h"

namespace {

// Maps Qt's roles to the short names the tests compare; any role not listed comes out as "role "
// followed by its enum number, for example "role 42".
std::string RoleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Dialog: return "dialog";
    case QAccessible::EditableText: return "text";
    case QAccessible::StaticText: return "label";
    case QAccessible::Button: return "button";
    case QAccessible::List: return "list";
    case QAccessible::Client: return "filler";  // how AT-SPI shows a plain client area
    case QAccessible::Window: return "window";
    case QAccessible::Graphic: return "image";
    default: return "role " + std::to_string(static_cast<int>(role));
  }
}

// The window behind an accessible node, or null when the node is missing or its object is not a
// widget, so such a parent or child shows up as a null HWND.
HWND WindowOf(QAccessibleInterface *accessible) {
  if (accessible == nullptr || accessible->object() == nullptr || !accessible->object()->isWidgetType()) {
    return nullptr;
  }
  return afx::HwndOf(static_cast<QWidget *>(accessible->object()));
}

// Null when the window has no peer or its widget is already destroyed; otherwise whatever
// interface Qt gives for that widget.
QAccessibleInterface *InterfaceOf(HWND window) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return nullptr;
  return QAccessible::queryAccessibleInterface(peer->widget.data());
}

// The events Record has collected since the last take; the lock is held both while adding and
// while taking them.
std::mutex g_eventsLock;
std::vector<FrameworkAccessibleEvent> g_events;

// Text updates keep only the inserted text, value changes the value as a string, name changes the
// node's current name; any other type is kept with its number as kind and no text. The window is
// null when the object is not a widget.
void Record(QAccessibleEvent *event) {
  FrameworkAccessibleEvent record{};
  QObject *object = event->object();
  record.window = object != nullptr && object->isWidgetType() ? afx::HwndOf(static_cast<QWidget *>(object)) : nullptr;
  switch (event->type()) {
    case QAccessible::TextUpdated:
      record.kind = "text";
      record.text = afx::FromQt(static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted());
      break;
    case QAccessible::ValueChanged:
      record.kind = "value";
      record.text = afx::FromQt(static_cast<QAccessibleValueChangeEvent *>(event)->value().toString());
      break;
    case QAccessible::NameChanged: {
      record.kind = "name";
      QAccessibleInterface *accessible = event->accessibleInterface();
      if (accessible != nullptr) record.text = afx::FromQt(accessible->text(QAccessible::Name));
      break;
    }
    default: record.kind = std::to_string(static_cast<int>(event->type())); break;
  }
  std::lock_guard<std::mutex> guard(g_eventsLock);
  g_events.push_back(record);
}

}  // namespace

// False, leaving `accessible` untouched, when the window has no interface or the out pointer is
// null.
bool FrameworkAccessibleOf(HWND window, FrameworkAccessible *accessible) {
  QAccessibleInterface *found = InterfaceOf(window);
  if (found == nullptr || accessible == nullptr) return false;
  accessible->role = RoleName(found->role());
  accessible->name = afx::FromQt(found->text(QAccessible::Name));
  QAccessibleTextInterface *text = found->textInterface();
  // With a text interface the whole text is read, characters 0 up to its count; without one the
  // Value text stands in.
  accessible->text =
      afx::FromQt(text != nullptr ? text->text(0, text->characterCount()) : found->text(QAccessible::Value));
  accessible->readOnly = found->state().readOnly;
  accessible->parent = WindowOf(found->parent());
  return true;
}

// Children in the order Qt's interface lists them; an empty list when the dialog has no interface.
std::vector<HWND> FrameworkAccessibleChildren(HWND dialog) {
  std::vector<HWND> children;
  QAccessibleInterface *found = InterfaceOf(dialog);
  if (found == nullptr) return children;
  for (int i = 0; i < found->childCount(); ++i) children.push_back(WindowOf(found->child(i)));
  return children;
}

// False when no GUI could be made; otherwise every accessibility update from then on goes through
// Record.
bool FrameworkRecordAccessibleEvents() {
  if (!afx::EnsureGui()) return false;
  QAccessible::installUpdateHandler(Record);
  return true;
}

// Swapping hands over everything recorded so far and leaves the list empty, so each event is
// returned only once.
std::vector<FrameworkAccessibleEvent> FrameworkTakeAccessibleEvents() {
  std::lock_guard<std::mutex> guard(g_eventsLock);
  std::vector<FrameworkAccessibleEvent> events;
  events.swap(g_events);
  return events;
}
