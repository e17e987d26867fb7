// Private to framework/gui/qt: the widget that shows one window of the framework's classes, and
// what the window layer does not keep for it. Each window class is one kind of peer, whole in a
// file of its own (peer_<kind>.cpp): its widget, how it follows the window's text, style and
// place, and the default answers of the standard control it stands for.
#pragma once
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "win32/window.h"

namespace afx {

class Peer {
 public:
  Peer(HWND window, QWidget *shown) : hwnd(window), widget(shown) {}
  virtual ~Peer() = default;
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  // Takes the place, state and colours the window was created with.
  virtual void Created(const CREATESTRUCTA &create);
  // Shows the window's text (the window layer keeps it).
  virtual void ShowText(const QString &) {}
  // Follows a changed style: enabled and visible, and the kind's own bits.
  virtual void ShowStyle(LONG_PTR style);
  // Follows a move or resize (window coordinates: the parent's client area, or the screen).
  virtual void ShowPlace(const QRect &rect) { widget->setGeometry(rect); }
  // The WM_CTLCOLOR* request for its colours, and the window that answers it.
  virtual UINT ColorRequest(LONG_PTR) const { return WM_CTLCOLORSTATIC; }
  virtual HWND ColorAnswerer() const;
  // The standard control's own answer to a message; nullopt leaves it to DefWindowProcA.
  virtual std::optional<LRESULT> Answer(UINT, WPARAM, LPARAM) { return std::nullopt; }
  // Whether a key the program let reach the default is the widget's to act on.
  virtual bool WidgetActsOnKey(UINT /*message*/, WPARAM /*key*/) const { return true; }
  // Whether screen readers name it after the text label before it (the dialog's edits).
  virtual bool NamedByItsLabel() const { return false; }

  const HWND hwnd;
  QPointer<QWidget> widget;
  HFONT font = nullptr;
  QString accessibleName;  // given by the program
  bool applyingColors = false;
};

// The peer of each window class: nullptr for a class that has none.
std::unique_ptr<Peer> MakeDialogPeer(HWND window, const CREATESTRUCTA &create, QWidget *owner);
std::unique_ptr<Peer> MakeButtonPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent);
std::unique_ptr<Peer> MakeEditPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent);
std::unique_ptr<Peer> MakeStaticPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent);
std::unique_ptr<Peer> MakeListBoxPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent);
std::unique_ptr<Peer> MakeProgressPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent);

Peer *PeerOf(HWND window);
HWND HwndOf(const QWidget *widget);  // the window a widget (or its nearest ancestor) shows
Peer *CreatePeer(HWND window, const CREATESTRUCTA *create);
void DestroyPeer(HWND window);
// Reads the window's text from the window layer and shows it.
void ShowWindowText(Peer *peer);
// The default procedure of the framework's classes: what every kind shares, then the kind's own.
LRESULT PeerDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void RegisterFrameworkClasses();
// Resolves the colours of a control from its answerer's WM_CTLCOLOR* brush.
void ApplyColors(Peer *peer);
// Sends a control's notification to its parent as WM_COMMAND.
void NotifyParent(HWND control, int code);

}  // namespace afx
