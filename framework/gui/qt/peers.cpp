// The peers of the framework's windows: which class gets which kind, their life from WM_CREATE
// to WM_NCDESTROY, and what every kind does alike (fonts, colours, the menu keys).
#include "framework/gui/qt/peer.h"

#include <QApplication>
#include <QEvent>

#include <cstring>
#include <unordered_map>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/wnd.h"
#include "win32/gdi.h"
#include "win32/gdi_host.h"
#include "win32/input.h"

namespace afx {
namespace {

// Property names kept on each peer's widget: its HWND, and the palette as it stood right after
// Created, which ApplyColors starts from on every paint.
constexpr const char *kHwndProperty = "vurova2_hwnd";
constexpr const char *kBasePaletteProperty = "vurova2_base_palette";
// WM_CONTEXTMENU's point when a key asked for the menu (-1, -1).
constexpr LPARAM kMenuFromKeyboard = 0xFFFFFFFF;

using PeerMaker = std::unique_ptr<Peer> (*)(HWND, const CREATESTRUCTA &, QWidget *);

struct PeerClass {
  const char *name;
  PeerMaker make;
};

// Class names are matched by exact, case-sensitive strcmp; RegisterFrameworkClasses registers the
// same list.
constexpr PeerClass kPeerClasses[] = {
    {"#32770", MakeDialogPeer}, {"Button", MakeButtonPeer},   {"Edit", MakeEditPeer},
    {"Static", MakeStaticPeer}, {"ListBox", MakeListBoxPeer}, {"msctls_progress32", MakeProgressPeer},
};

std::unordered_map<HWND, std::unique_ptr<Peer>> &Peers() {
  // The map is allocated once and never freed, so lookups still work during static destruction at
  // exit.
  static auto *peers = new std::unordered_map<HWND, std::unique_ptr<Peer>>();
  return *peers;
}

QColor ToColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Paint is where a control asks for its colours, as it does on Win32.
class ColorFilter : public QObject {
 public:
  // Only a peer's own widget gets colours, not a child inside it that HwndOf maps to the same
  // window. Returning false lets the paint go on.
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      Peer *peer = PeerOf(HwndOf(static_cast<QWidget *>(object)));
      if (peer != nullptr && peer->widget == object) ApplyColors(peer);
    }
    return false;
  }
};

ColorFilter *TheColorFilter() {
  static ColorFilter *filter = new ColorFilter();
  return filter;
}

}  // namespace

void Peer::Created(const CREATESTRUCTA &create) {
  // Sets up every kind from the creation style; the subclasses that override it call this first.
  widget->setGeometry(create.x, create.y, create.cx, create.cy);
  widget->setEnabled((create.style & WS_DISABLED) == 0);
  widget->setVisible((create.style & WS_VISIBLE) != 0);
  // Only tab stops take the focus from the keyboard; a click still focuses buttons and lists.
  widget->setFocusPolicy((create.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
}

void Peer::ShowStyle(LONG_PTR style) {
  widget->setEnabled((style & WS_DISABLED) == 0);
  widget->setVisible((style & WS_VISIBLE) != 0);
}

// A control asks its parent for its colours; the dialog overrides this to ask itself.
HWND Peer::ColorAnswerer() const { return GetParent(hwnd); }

void NotifyParent(HWND control, int code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  // wParam holds the control id in the low word and the notification code in the high word; lParam
  // is the control itself.
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>((GetDlgCtrlID(control) & 0xFFFF) | (code << 16)),
               reinterpret_cast<LPARAM>(control));
}

Peer *PeerOf(HWND window) {
  if (window == nullptr) return nullptr;
  auto found = Peers().find(window);
  return found == Peers().end() ? nullptr : found->second.get();
}

HWND HwndOf(const QWidget *widget) {
  // Walks up to the first ancestor that carries an HWND, so a widget inside a control maps to that
  // control.
  for (const QWidget *walk = widget; walk != nullptr; walk = walk->parentWidget()) {
    QVariant value = walk->property(kHwndProperty);
    if (value.isValid()) return reinterpret_cast<HWND>(value.value<quintptr>());
    // A window of Qt's own (a menu, a message box) is no window of ours, whoever its parent is.
    if (walk->isWindow()) return nullptr;
  }
  return nullptr;
}

Peer *CreatePeer(HWND window, const CREATESTRUCTA *create) {
  if (create == nullptr || create->lpszClass == nullptr) return nullptr;
  PeerMaker make = nullptr;
  for (const PeerClass &peerClass : kPeerClasses) {
    if (std::strcmp(create->lpszClass, peerClass.name) == 0) make = peerClass.make;
  }
  if (make == nullptr) return nullptr;
  Peer *parent = PeerOf(create->hwndParent);
  // The parent window's widget becomes the Qt parent; a parent without a peer gives a widget with
  // no Qt parent.
  std::unique_ptr<Peer> peer = make(window, *create, parent != nullptr ? parent->widget.data() : nullptr);
  if (peer == nullptr || peer->widget.isNull()) return nullptr;
  QWidget *widget = peer->widget;
  // The HWND is attached before Created and the text are set, so HwndOf already works inside them.
  widget->setProperty(kHwndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(window)));
  widget->installEventFilter(TheColorFilter());
  // The application palette is set first, so the changes Created makes (a read-only edit's face, a
  // white rectangle) become part of the saved base palette.
  widget->setPalette(QApplication::palette());
  peer->Created(*create);
  widget->setProperty(kBasePaletteProperty, QVariant::fromValue(widget->palette()));
  Peer *raw = peer.get();
  // Stored before the text is shown, so PeerOf finds the peer during ShowWindowText and the naming
  // for screen readers.
  Peers()[window] = std::move(peer);
  ShowWindowText(raw);
  NameForScreenReaders(raw);
  return raw;
}

void DestroyPeer(HWND window) {
  auto found = Peers().find(window);
  if (found == Peers().end()) return;
  std::unique_ptr<Peer> peer = std::move(found->second);
  // The peer leaves the map before its widget is deleted, so events raised while deleting find no
  // peer.
  Peers().erase(found);
  if (!peer->widget.isNull()) {
    peer->widget->removeEventFilter(TheColorFilter());
    peer->widget->hide();
    delete peer->widget.data();
  }
}

void ShowWindowText(Peer *peer) {
  char text[4096];
  // DefWindowProcA reads the stored text without going through the window procedure; at most 4095
  // characters fit, plus the nul.
  DefWindowProcA(peer->hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  peer->ShowText(ToQt(text));
  peer->widget->update();
}

void ApplyColors(Peer *peer) {
  // applyingColors blocks re-entry while setPalette below raises events of its own.
  if (peer->applyingColors || peer->widget.isNull()) return;
  HWND window = peer->hwnd;
  const UINT request = peer->ColorRequest(GetWindowLongA(window, GWL_STYLE));
  HWND answerer = peer->ColorAnswerer();
  if (answerer == nullptr) return;
  // Each paint starts from the saved base palette, so colours from an earlier answer do not linger
  // when no brush comes back.
  QPalette palette = peer->widget->property(kBasePaletteProperty).value<QPalette>();
  HDC dc = Win32CreateRecordingDC();
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(answerer, request, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  LOGBRUSH logBrush{};
  if (brush != nullptr && GetObjectA(brush, sizeof(logBrush), &logBrush) == sizeof(logBrush)) {
    // The brush may be deleted by the next request: its colour is copied out at once.
    const QColor background = ToColor(logBrush.lbColor);
    // The text colour is whatever the answerer set on the recording DC.
    const QColor text = ToColor(GetTextColor(dc));
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
      palette.setColor(role, background);
    }
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::Text, text);
      palette.setColor(group, QPalette::WindowText, text);
      palette.setColor(group, QPalette::ButtonText, text);
    }
  }
  DeleteDC(dc);
  // The palette is set only when it differs, so a palette change does not set off an endless run
  // of repaints.
  if (palette != peer->widget->palette()) {
    peer->applyingColors = true;
    peer->widget->setPalette(palette);
    peer->applyingColors = false;
  }
}

LRESULT PeerDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Peer *peer = PeerOf(window);
  // Windows without a live widget get plain default handling.
  if (peer == nullptr || peer->widget.isNull()) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_SETFONT:
      peer->font = reinterpret_cast<HFONT>(wParam);
      peer->widget->setFont(FontFromHandle(peer->font, peer->widget->font()));
      // The low word of lParam is the redraw flag.
      if (LOWORD(lParam) != 0) peer->widget->update();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(peer->font);
    case WM_KEYDOWN:
    case WM_CHAR:
      if (message == WM_KEYDOWN && (wParam == VK_APPS || (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0))) {
        // The keyboard's menu keys (Win32 acts on their release; this framework passes presses
        // only): the menu of the focused window, placed by it since no pointer chose a point.
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), kMenuFromKeyboard);
        return 0;
      }
      // A key reaches the widget only when the peer agrees; either way the message is answered
      // with 0.
      if (peer->WidgetActsOnKey(message, wParam)) KeyReachesWidget(window, message);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return 0;  // no brush: the control keeps its base colours
    default: break;
  }
  std::optional<LRESULT> answer = peer->Answer(message, wParam, lParam);
  // The peer answers first; anything it leaves as nullopt falls through to DefWindowProcA.
  return answer ? *answer : DefWindowProcA(window, message, wParam, lParam);
}

void RegisterFrameworkClasses() {
  static bool registered = false;
  // Registers the classes only once per process.
  if (registered) return;
  registered = true;
  for (const PeerClass &peerClass : kPeerClasses) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Every framework class shares AfxWndProc and the module of the running program.
    windowClass.lpfnWndProc = AfxWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = peerClass.name;
    RegisterClassExA(&windowClass);
  }
}

}  // namespace afx
