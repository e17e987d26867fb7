// The push button ("Button"): clicks become BN_CLICKED, and BS_DEFPUSHBUTTON draws it as the
// dialog's default.
#include <QPushButton>

#include "framework/gui/qt/peer.h"

namespace afx {
namespace {

constexpr UINT kButtonClick = 0x00F5;  // BM_CLICK

bool IsDefault(LONG_PTR style) { return (style & 0xF) == BS_DEFPUSHBUTTON; }

class ButtonPeer : public Peer {
 public:
  ButtonPeer(HWND window, QPushButton *button) : Peer(window, button), m_button(button) {}

  // A button's own text goes straight to the widget; unlike a static, no '&' is taken out here.
  void ShowText(const QString &text) override { m_button->setText(text); }

  void ShowStyle(LONG_PTR style) override {
    Peer::ShowStyle(style);
    m_button->setDefault(IsDefault(style));
  }

  UINT ColorRequest(LONG_PTR) const override { return WM_CTLCOLORBTN; }

  std::optional<LRESULT> Answer(UINT message, WPARAM, LPARAM) override {
    if (message == WM_GETDLGCODE) {
      // Read from the window's current style rather than from the widget, so a style set with
      // SetWindowLong shows up here as well as the creation style.
      return DLGC_BUTTON | (IsDefault(GetWindowLongA(hwnd, GWL_STYLE)) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    if (message == kButtonClick) {
      // A click sent by code reaches the parent through the same NotifyParent as a user's click,
      // but only while the window is enabled; either way it returns 0.
      if (IsWindowEnabled(hwnd)) NotifyParent(hwnd, BN_CLICKED);
      return 0;
    }
    return std::nullopt;
  }

 private:
  QPushButton *m_button;
};

}  // namespace

std::unique_ptr<Peer> MakeButtonPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent) {
  auto *button = new QPushButton(parent);
  // With autoDefault off, the focused button is not drawn as the default; only the
  // BS_DEFPUSHBUTTON style is.
  button->setAutoDefault(false);
  button->setDefault(IsDefault(create.style));
  // The lambda keeps the HWND, not the peer, and is tied to the button, so it goes away when the
  // button is deleted.
  QObject::connect(button, &QPushButton::clicked, button, [window] { NotifyParent(window, BN_CLICKED); });
  return std::make_unique<ButtonPeer>(window, button);
}

}  // namespace afx
