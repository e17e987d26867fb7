// Screen readers read the windows through Qt's accessibility: both dialog kinds say they are
// dialogs, a dialog's edit is named by the label just before it in Z order (as the platform
// names dialog edits), and an edit's changed text is told as its new value.
#include "framework/gui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

#include <cstring>

#include "framework/gui/qt/qt_host.h"

namespace afx {
namespace {

QAccessibleInterface *DialogFactory(const QString &, QObject *object) {
  if (object == nullptr || !object->isWidgetType() || !object->property(kDialogProperty).toBool()) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
}

bool IsTextStatic(HWND window) {
  char className[16] = {};
  if (window == nullptr || GetClassNameA(window, className, sizeof className) == 0) return false;
  if (std::strcmp(className, "Static") != 0) return false;
  const DWORD type = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & SS_TYPEMASK;
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT;
}

// The label's text as it reads: without its mnemonic marks and without a closing colon.
QString LabelName(HWND label) {
  char text[512];
  DefWindowProcA(label, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  QString name = ToQt(text);
  if ((GetWindowLongA(label, GWL_STYLE) & SS_NOPREFIX) == 0) {
    QString plain;
    for (int i = 0; i < name.size(); ++i) {
      if (name[i] == '&' && i + 1 < name.size()) ++i;
      plain += name[i];
    }
    name = plain;
  }
  name = name.trimmed();
  if (name.endsWith(':')) name.chop(1);
  return name.trimmed();
}

}  // namespace

void InstallAccessibility() { QAccessible::installFactory(DialogFactory); }

void NameForScreenReaders(Peer *peer) {
  if (peer == nullptr || peer->widget.isNull() || !peer->NamedByItsLabel()) return;
  QString name = peer->accessibleName;
  if (name.isEmpty()) {
    HWND previous = GetWindow(peer->hwnd, GW_HWNDPREV);
    if (IsTextStatic(previous)) name = LabelName(previous);
  }
  if (peer->widget->accessibleName() != name) peer->widget->setAccessibleName(name);
}

void NameAfterLabel(HWND label) {
  if (IsTextStatic(label)) NameForScreenReaders(PeerOf(GetWindow(label, GW_HWNDNEXT)));
}

void AnnounceTextChange(Peer *peer, const QString &before) {
  auto *edit = qobject_cast<QLineEdit *>(peer->widget.data());
  if (edit == nullptr || edit->text() == before || !QAccessible::isActive()) return;
  // Qt's line edit tells of the replaced text itself; the new value is told too, as the
  // platform tells of an edit's changed value, for readers that speak values of fields they
  // do not stand on.
  QAccessibleValueChangeEvent value(edit, edit->text());
  QAccessible::updateAccessibility(&value);
}

}  // namespace afx

BOOL AfxSetAccessibleName(HWND window, LPCSTR name) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return FALSE;
  peer->accessibleName = afx::ToQt(name);
  if (peer->NamedByItsLabel()) {
    afx::NameForScreenReaders(peer);
  } else {
    peer->widget->setAccessibleName(peer->accessibleName);
  }
  return TRUE;
}

BOOL AfxSetAccessibleDescription(HWND window, LPCSTR description) {
  afx::Peer *peer = afx::PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return FALSE;
  peer->widget->setAccessibleDescription(afx::ToQt(description));
  return TRUE;
}
