// The edit ("Edit") as a one-line edit: read-only edits draw on the dialog's face and ask
// WM_CTLCOLORSTATIC; a changed text is shown from its start and told to screen readers.
#include <QLineEdit>

#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/gdi.h"

namespace afx {
namespace {

class EditPeer : public Peer {
 public:
  EditPeer(HWND window, QLineEdit *edit) : Peer(window, edit), m_edit(edit) {}

  void Created(const CREATESTRUCTA &create) override {
    Peer::Created(create);
    if (create.style & ES_READONLY) {
      QPalette palette = widget->palette();
      const COLORREF face = GetSysColor(COLOR_BTNFACE);
      palette.setColor(QPalette::Base, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
      widget->setPalette(palette);
    }
  }

  void ShowText(const QString &text) override {
    const QString before = m_edit->text();
    m_edit->setText(text);
    m_edit->setCursorPosition(0);  // show the text from its start, as an edit does
    AnnounceTextChange(this, before);
  }

  UINT ColorRequest(LONG_PTR style) const override {
    return (style & ES_READONLY) || (style & WS_DISABLED) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
  }

  std::optional<LRESULT> Answer(UINT message, WPARAM, LPARAM) override {
    if (message == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_WANTARROWS;
    return std::nullopt;
  }

  bool NamedByItsLabel() const override { return true; }

 private:
  QLineEdit *m_edit;
};

}  // namespace

std::unique_ptr<Peer> MakeEditPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent) {
  const DWORD style = static_cast<DWORD>(create.style);
  auto *edit = new QLineEdit(parent);
  edit->setReadOnly((style & ES_READONLY) != 0);
  edit->setFrame((style & WS_BORDER) != 0 || (create.dwExStyle & WS_EX_CLIENTEDGE) != 0);
  const Qt::Alignment horizontal = (style & ES_CENTER)  ? Qt::AlignHCenter
                                   : (style & ES_RIGHT) ? Qt::AlignRight
                                                        : Qt::AlignLeft;
  edit->setAlignment(horizontal | Qt::AlignVCenter);
  edit->setContextMenuPolicy(Qt::NoContextMenu);
  return std::make_unique<EditPeer>(window, edit);
}

}  // namespace afx
