// The widgets that show the framework's windows, and the default behaviour of each window class
// ("#32770" dialogs, "Button", "Edit", "Static", "ListBox") as the standard controls behave.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWindow>

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/wnd.h"
#include "win32/gdi.h"
#include "win32/gdi_host.h"
#include "win32/input.h"
#include "win32/menu.h"
#include "win32/resources.h"
#include "win32/resources_host.h"

namespace afx {
namespace {

constexpr const char *kHwndProperty = "vurova2_hwnd";
constexpr UINT kButtonClick = 0x00F5;  // BM_CLICK
// WM_CONTEXTMENU's point when a key asked for the menu (-1, -1).
constexpr LPARAM kMenuFromKeyboard = 0xFFFFFFFF;

std::unordered_map<HWND, std::unique_ptr<Peer>> &Peers() {
  static auto *peers = new std::unordered_map<HWND, std::unique_ptr<Peer>>();
  return *peers;
}

void Command(HWND control, int code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>((GetDlgCtrlID(control) & 0xFFFF) | (code << 16)),
               reinterpret_cast<LPARAM>(control));
}

QColor ToColor(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// Paint is where a control asks its parent for its colours, as it does on Win32.
class ColorFilter : public QObject {
 public:
  bool eventFilter(QObject *object, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      HWND window = HwndOf(static_cast<QWidget *>(object));
      Peer *peer = PeerOf(window);
      if (peer != nullptr && peer->widget == object) ApplyColors(peer);
    }
    return false;
  }
};

ColorFilter *TheColorFilter() {
  static ColorFilter *filter = new ColorFilter();
  return filter;
}

class DialogWidget : public QWidget {
 public:
  DialogWidget(QWidget *owner, Qt::WindowFlags flags) : QWidget(owner, flags) { setProperty(kDialogProperty, true); }

 protected:
  void closeEvent(QCloseEvent *event) override {
    // The window manager's close goes the Win32 way; the dialog decides and ends itself.
    event->ignore();
    SendMessageA(HwndOf(this), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void contextMenuEvent(QContextMenuEvent *event) override {
    // The menu keys arrive as key messages; a platform's own menu event for them would be a second.
    if (event->reason() == QContextMenuEvent::Keyboard) return;
    if (childAt(event->pos()) != nullptr) return;  // controls keep their own right click
    const QPoint global = event->globalPos();
    SendMessageA(HwndOf(this), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(HwndOf(this)),
                 static_cast<LPARAM>((global.x() & 0xFFFF) | ((global.y() & 0xFFFF) << 16)));
  }
  void changeEvent(QEvent *event) override {
    HWND window = HwndOf(this);
    if (event->type() == QEvent::WindowStateChange && window != nullptr) {
      if (isMinimized() != (IsIconic(window) != FALSE)) ShowWindow(window, isMinimized() ? SW_MINIMIZE : SW_RESTORE);
    } else if (event->type() == QEvent::ActivationChange && window != nullptr) {
      SendMessageA(window, WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE, 0);
    }
    QWidget::changeEvent(event);
  }
  void paintEvent(QPaintEvent *event) override {
    HWND window = HwndOf(this);
    if (window != nullptr) SendMessageA(window, WM_PAINT, 0, 0);
    QWidget::paintEvent(event);
  }
};

class NotifyLabel : public QLabel {
 public:
  explicit NotifyLabel(QWidget *parent) : QLabel(parent) {}

 protected:
  void paintEvent(QPaintEvent *event) override {
    // A picture is drawn again for the pixel ratio of the screen the window is on now.
    Peer *peer = PeerOf(HwndOf(this));
    if (peer != nullptr && peer->bitmap != nullptr && peer->bitmapRatio != devicePixelRatioF()) {
      peer->bitmapRatio = devicePixelRatioF();
      QPixmap sharp = PixmapOfBitmap(peer->bitmap, peer->bitmapRatio);
      if (!sharp.isNull()) setPixmap(sharp);
    }
    QLabel::paintEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    HWND window = HwndOf(this);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && window != nullptr &&
        (GetWindowLongA(window, GWL_STYLE) & SS_NOTIFY) != 0 && IsWindowEnabled(window)) {
      Command(window, STN_CLICKED);
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }
};

QWidget *ParentWidget(HWND parent) {
  Peer *peer = PeerOf(parent);
  return peer != nullptr ? peer->widget.data() : nullptr;
}

QWidget *MakeDialog(HWND window, const CREATESTRUCTA *create) {
  const DWORD style = static_cast<DWORD>(create->style);
  QWidget *owner = ParentWidget(create->hwndParent);
  Qt::WindowFlags flags = owner != nullptr ? Qt::Dialog : Qt::Window;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  auto *widget = new DialogWidget(owner, flags);
  if (owner != nullptr) widget->setWindowModality(Qt::WindowModal);
  widget->setAttribute(Qt::WA_DeleteOnClose, false);
  widget->setAutoFillBackground(true);
  widget->setWindowTitle(ToQt(create->lpszName));
  (void)window;
  return widget;
}

QWidget *MakeControl(HWND window, PeerKind kind, const CREATESTRUCTA *create) {
  const DWORD style = static_cast<DWORD>(create->style);
  QWidget *parent = ParentWidget(create->hwndParent);
  QWidget *widget = nullptr;
  switch (kind) {
    case PeerKind::Button: {
      auto *button = new QPushButton(parent);
      button->setAutoDefault(false);
      button->setDefault((style & 0xF) == BS_DEFPUSHBUTTON);
      QObject::connect(button, &QPushButton::clicked, button, [window] { Command(window, BN_CLICKED); });
      widget = button;
      break;
    }
    case PeerKind::Edit: {
      auto *edit = new QLineEdit(parent);
      edit->setReadOnly((style & ES_READONLY) != 0);
      edit->setFrame((style & WS_BORDER) != 0 || (create->dwExStyle & WS_EX_CLIENTEDGE) != 0);
      Qt::Alignment horizontal = (style & ES_CENTER)  ? Qt::AlignHCenter
                                 : (style & ES_RIGHT) ? Qt::AlignRight
                                                      : Qt::AlignLeft;
      edit->setAlignment(horizontal | Qt::AlignVCenter);
      edit->setContextMenuPolicy(Qt::NoContextMenu);
      widget = edit;
      break;
    }
    case PeerKind::Static: {
      const DWORD type = style & SS_TYPEMASK;
      if (type == SS_WHITERECT) {
        auto *frame = new QFrame(parent);
        frame->setAutoFillBackground(true);
        if (create->dwExStyle & WS_EX_DLGMODALFRAME) frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        widget = frame;
        break;
      }
      auto *label = new NotifyLabel(parent);
      Qt::Alignment horizontal = type == SS_CENTER  ? Qt::AlignHCenter
                                 : type == SS_RIGHT ? Qt::AlignRight
                                                    : Qt::AlignLeft;
      label->setAlignment(horizontal | Qt::AlignTop);  // Win32 statics draw from their top
      label->setTextFormat(Qt::PlainText);
      label->setAutoFillBackground((create->dwExStyle & WS_EX_TRANSPARENT) == 0 || true);
      if (style & SS_SUNKEN)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      else if (style & WS_BORDER)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
      label->setContextMenuPolicy(Qt::NoContextMenu);
      widget = label;
      break;
    }
    case PeerKind::ListBox: {
      auto *list = new QListWidget(parent);
      list->setSelectionMode((style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
      list->setVerticalScrollBarPolicy((style & LBS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setContextMenuPolicy(Qt::NoContextMenu);
      list->setUniformItemSizes(true);
      if ((style & WS_BORDER) == 0) list->setFrameStyle(QFrame::NoFrame);
      QObject::connect(list, &QListWidget::itemSelectionChanged, list, [window] {
        Peer *peer = PeerOf(window);
        if (peer != nullptr && !peer->quiet && (GetWindowLongA(window, GWL_STYLE) & LBS_NOTIFY)) {
          Command(window, LBN_SELCHANGE);
        }
      });
      widget = list;
      break;
    }
    case PeerKind::Progress: widget = MakeProgressBar(parent); break;
    case PeerKind::Dialog: break;
  }
  return widget;
}

bool KindOfClass(const char *className, PeerKind *kind) {
  if (className == nullptr) return false;
  if (std::strcmp(className, "#32770") == 0)
    *kind = PeerKind::Dialog;
  else if (std::strcmp(className, "Button") == 0)
    *kind = PeerKind::Button;
  else if (std::strcmp(className, "Edit") == 0)
    *kind = PeerKind::Edit;
  else if (std::strcmp(className, "Static") == 0)
    *kind = PeerKind::Static;
  else if (std::strcmp(className, "ListBox") == 0)
    *kind = PeerKind::ListBox;
  else if (std::strcmp(className, "msctls_progress32") == 0)
    *kind = PeerKind::Progress;
  else
    return false;
  return true;
}

QListWidget *ListOf(Peer *peer) { return static_cast<QListWidget *>(peer->widget.data()); }

// The list box's answer to one of its messages; nullopt for a message that is not the list's
// (every LRESULT, LB_ERRSPACE's -2 too, is a possible answer).
std::optional<LRESULT> ListBoxProc(Peer *peer, UINT message, WPARAM wParam, LPARAM lParam) {
  QListWidget *list = ListOf(peer);
  const int count = list->count();
  auto valid = [count](WPARAM index) { return static_cast<intptr_t>(index) >= 0 && static_cast<int>(index) < count; };
  switch (message) {
    case LB_ADDSTRING: list->addItem(ToQt(reinterpret_cast<const char *>(lParam))); return count;
    case LB_DELETESTRING:
      if (!valid(wParam)) return LB_ERR;
      delete list->takeItem(static_cast<int>(wParam));
      return list->count();
    case LB_RESETCONTENT: list->clear(); return LB_OKAY;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT: {
      if (!valid(wParam) || lParam == 0) return LB_ERR;
      std::string text = FromQt(list->item(static_cast<int>(wParam))->text());
      std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETTEXTLEN:
      if (!valid(wParam)) return LB_ERR;
      return static_cast<LRESULT>(FromQt(list->item(static_cast<int>(wParam))->text()).size());
    case LB_SETSEL: {
      // Selecting from code is no user's change: no LBN_SELCHANGE.
      peer->quiet = true;
      if (lParam == -1) {
        for (int i = 0; i < count; ++i) list->item(i)->setSelected(wParam != 0);
      } else if (lParam >= 0 && lParam < count) {
        list->item(static_cast<int>(lParam))->setSelected(wParam != 0);
      } else {
        peer->quiet = false;
        return LB_ERR;
      }
      peer->quiet = false;
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!valid(wParam)) return LB_ERR;
      return list->item(static_cast<int>(wParam))->isSelected() ? 1 : 0;
    case LB_GETSELCOUNT: {
      int selected = 0;
      for (int i = 0; i < count; ++i) selected += list->item(i)->isSelected() ? 1 : 0;
      return selected;
    }
    case LB_GETSELITEMS: {
      auto *items = reinterpret_cast<int *>(lParam);
      if (items == nullptr) return LB_ERR;
      int written = 0;
      for (int i = 0; i < count && written < static_cast<int>(wParam); ++i) {
        if (list->item(i)->isSelected()) items[written++] = i;
      }
      return written;
    }
    case LB_SETTOPINDEX:
      if (!valid(wParam)) return count == 0 && wParam == 0 ? LB_OKAY : LB_ERR;
      list->scrollToItem(list->item(static_cast<int>(wParam)), QAbstractItemView::PositionAtTop);
      return LB_OKAY;
    case LB_GETTOPINDEX: {
      QListWidgetItem *top = list->itemAt(1, 1);
      return top != nullptr ? list->row(top) : 0;
    }
    case LB_GETCARETINDEX: return list->currentRow() >= 0 ? list->currentRow() : 0;
    case LB_SETCARETINDEX: {
      if (!valid(wParam)) return LB_ERR;
      peer->quiet = true;
      list->selectionModel()->setCurrentIndex(list->model()->index(static_cast<int>(wParam), 0),
                                              QItemSelectionModel::NoUpdate);
      peer->quiet = false;
      list->scrollToItem(list->item(static_cast<int>(wParam)), QAbstractItemView::EnsureVisible);
      return LB_OKAY;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      // A list box does nothing with Ctrl and a letter; everything else is the list's own.
      KeyReachedDefault() = !(GetKeyState(VK_CONTROL) < 0 && wParam >= 'A' && wParam <= 'Z');
      return 0;
    default: return std::nullopt;
  }
}

}  // namespace

bool &KeyReachedDefault() {
  static bool reached = false;
  return reached;
}

Peer *PeerOf(HWND window) {
  if (window == nullptr) return nullptr;
  auto found = Peers().find(window);
  return found == Peers().end() ? nullptr : found->second.get();
}

HWND HwndOf(const QWidget *widget) {
  for (const QWidget *walk = widget; walk != nullptr; walk = walk->parentWidget()) {
    QVariant value = walk->property(kHwndProperty);
    if (value.isValid()) return reinterpret_cast<HWND>(value.value<quintptr>());
    // A window of Qt's own (a menu, a message box) is no window of ours, whoever its parent is.
    if (walk->isWindow()) return nullptr;
  }
  return nullptr;
}

Peer *CreatePeer(HWND window, const CREATESTRUCTA *create) {
  PeerKind kind;
  if (create == nullptr || !KindOfClass(create->lpszClass, &kind)) return nullptr;
  auto peer = std::make_unique<Peer>();
  peer->hwnd = window;
  peer->kind = kind;
  QWidget *widget = kind == PeerKind::Dialog ? MakeDialog(window, create) : MakeControl(window, kind, create);
  if (widget == nullptr) return nullptr;
  peer->widget = widget;
  widget->setProperty(kHwndProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(window)));
  widget->installEventFilter(TheColorFilter());
  if (kind != PeerKind::Dialog) {
    widget->setGeometry(create->x, create->y, create->cx, create->cy);
    widget->setEnabled((create->style & WS_DISABLED) == 0);
    widget->setVisible((create->style & WS_VISIBLE) != 0);
    // Only tab stops take the focus from the keyboard; a click still focuses buttons and lists.
    if (kind == PeerKind::Static || kind == PeerKind::Progress)
      widget->setFocusPolicy(Qt::NoFocus);
    else
      widget->setFocusPolicy((create->style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  } else {
    widget->setFixedSize(create->cx, create->cy);
  }
  widget->setPalette(QApplication::palette());
  if (kind == PeerKind::Static && (create->style & SS_TYPEMASK) == SS_WHITERECT) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToColor(GetSysColor(COLOR_WINDOW)));
    widget->setPalette(palette);
  }
  if (kind == PeerKind::Edit && (create->style & ES_READONLY)) {
    // Read-only edits draw on the dialog's face, as they ask WM_CTLCOLORSTATIC.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, ToColor(GetSysColor(COLOR_BTNFACE)));
    widget->setPalette(palette);
  }
  widget->setProperty("vurova2_base_palette", QVariant::fromValue(widget->palette()));
  Peer *raw = peer.get();
  Peers()[window] = std::move(peer);
  SyncText(raw);
  NameForScreenReaders(raw);
  return raw;
}

void DestroyPeer(HWND window) {
  auto found = Peers().find(window);
  if (found == Peers().end()) return;
  std::unique_ptr<Peer> peer = std::move(found->second);
  Peers().erase(found);
  if (!peer->widget.isNull()) {
    peer->widget->removeEventFilter(TheColorFilter());
    peer->widget->hide();
    delete peer->widget.data();
  }
}

QFont DialogFont(const char *face, int pointSize) {
  QFont font(ToQt(face != nullptr && *face != '\0' ? face : "Arial"));
  // Point sizes of dialog templates are for 96 pixels to the inch on every display.
  font.setPixelSize(std::max(1, (pointSize * 96 + 36) / 72));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void BaseUnits(const QFont &font, int *baseX, int *baseY) {
  QFontMetrics metrics(font);
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  *baseY = metrics.height();
}

QFont FontFromHandle(HFONT handle, const QFont &fallback) {
  LOGFONTA logFont{};
  if (handle == nullptr || GetObjectA(handle, sizeof(logFont), &logFont) != sizeof(logFont)) return fallback;
  QFont font(ToQt(logFont.lfFaceName[0] != '\0' ? logFont.lfFaceName : "Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(logFont.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  font.setItalic(logFont.lfItalic != 0);
  font.setUnderline(logFont.lfUnderline != 0);
  font.setStrikeOut(logFont.lfStrikeOut != 0);
  int height = logFont.lfHeight;
  if (height < 0) {
    font.setPixelSize(-height);
  } else if (height > 0) {
    // A positive height is the whole cell (ascent and descent), not the em.
    QFont probe = font;
    probe.setPixelSize(100);
    QFontMetricsF metrics(probe);
    double cell = metrics.ascent() + metrics.descent();
    font.setPixelSize(std::max(1, static_cast<int>(height * 100.0 / (cell > 0 ? cell : 100) + 0.5)));
  } else {
    font.setPixelSize(fallback.pixelSize() > 0 ? fallback.pixelSize() : 13);
  }
  return font;
}

void ApplyColors(Peer *peer) {
  if (peer->applyingColors || peer->widget.isNull()) return;
  HWND window = peer->hwnd;
  const LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
  UINT message;
  HWND target = GetParent(window);
  switch (peer->kind) {
    case PeerKind::Dialog:
      message = WM_CTLCOLORDLG;
      target = window;
      break;
    case PeerKind::Button: message = WM_CTLCOLORBTN; break;
    case PeerKind::Edit:
      message = (style & ES_READONLY) || (style & WS_DISABLED) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
      break;
    case PeerKind::ListBox: message = WM_CTLCOLORLISTBOX; break;
    default: message = WM_CTLCOLORSTATIC; break;
  }
  if (target == nullptr) return;
  QPalette palette = peer->widget->property("vurova2_base_palette").value<QPalette>();
  HDC dc = Win32CreateRecordingDC();
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageA(target, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  LOGBRUSH logBrush{};
  if (brush != nullptr && GetObjectA(brush, sizeof(logBrush), &logBrush) == sizeof(logBrush)) {
    // The brush may be deleted by the next request: its colour is copied out at once.
    const QColor background = ToColor(logBrush.lbColor);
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
  if (palette != peer->widget->palette()) {
    peer->applyingColors = true;
    peer->widget->setPalette(palette);
    peer->applyingColors = false;
  }
}

void ShowSystemMenu(HWND dialog, int screenX, int screenY);

LRESULT PeerDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Peer *peer = PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return DefWindowProcA(window, message, wParam, lParam);
  QWidget *widget = peer->widget;
  switch (message) {
    case WM_SETFONT:
      peer->font = reinterpret_cast<HFONT>(wParam);
      widget->setFont(FontFromHandle(peer->font, widget->font()));
      if (LOWORD(lParam) != 0) widget->update();
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(peer->font);
    case WM_KEYDOWN:
    case WM_CHAR:
      if (message == WM_KEYDOWN && (wParam == VK_APPS || (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0))) {
        // The keyboard's menu keys (Win32 acts on their release; this framework passes presses
        // only): the menu of the focused window, placed by it since no pointer chose a point.
        KeyReachedDefault() = false;
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), kMenuFromKeyboard);
        return 0;
      }
      if (peer->kind == PeerKind::ListBox && message == WM_KEYDOWN) return *ListBoxProc(peer, message, wParam, lParam);
      KeyReachedDefault() = true;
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
  switch (peer->kind) {
    case PeerKind::Dialog:
      switch (message) {
        case WM_CLOSE: {
          HWND cancel = GetDlgItem(window, IDCANCEL);
          PostMessageA(window, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(cancel));
          return 0;
        }
        case WM_SYSCOMMAND:
          switch (wParam & 0xFFF0) {
            case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); return 0;
            case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); return 0;
            case SC_RESTORE: ShowWindow(window, SW_RESTORE); return 0;
            case SC_MOVE:
              if (widget->windowHandle() != nullptr) widget->windowHandle()->startSystemMove();
              return 0;
            case SC_KEYMENU: {
              QPoint origin = widget->mapToGlobal(QPoint(0, 0));
              ShowSystemMenu(window, origin.x(), origin.y());
              return 0;
            }
            default: return 0;
          }
        case WM_CONTEXTMENU: {
          if ((GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU) == 0) return 0;
          QPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
          if (at == QPoint(-1, -1)) {
            // From the keyboard: below the focused control's left corner, or at the window's.
            Peer *focus = IsChild(window, GetFocus()) ? PeerOf(GetFocus()) : nullptr;
            at = focus != nullptr && !focus->widget.isNull()
                     ? focus->widget->mapToGlobal(QPoint(0, focus->widget->height()))
                     : widget->mapToGlobal(QPoint(0, 0));
          }
          ShowSystemMenu(window, at.x(), at.y());
          return 0;
        }
        case DM_GETDEFID:
          return peer->defaultId != 0 ? static_cast<LRESULT>((peer->defaultId & 0xFFFF) | (DC_HASDEFID << 16)) : 0;
        case DM_SETDEFID: peer->defaultId = static_cast<int>(wParam); return TRUE;
        case WM_SETICON: {
          HICON &slot = wParam == ICON_BIG ? peer->bigIcon : peer->smallIcon;
          HICON previous = slot;
          slot = reinterpret_cast<HICON>(lParam);
          QIcon icon = IconOfHandle(peer->bigIcon != nullptr ? peer->bigIcon : peer->smallIcon);
          widget->setWindowIcon(icon);
          return reinterpret_cast<LRESULT>(previous);
        }
        case WM_ERASEBKGND:
        case WM_ICONERASEBKGND: return 1;
        default: return DefWindowProcA(window, message, wParam, lParam);
      }
    case PeerKind::Button:
      if (message == WM_GETDLGCODE) {
        return DLGC_BUTTON | ((GetWindowLongA(window, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                                                            : DLGC_UNDEFPUSHBUTTON);
      }
      if (message == kButtonClick) {
        if (IsWindowEnabled(window)) Command(window, BN_CLICKED);
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case PeerKind::Edit:
      if (message == WM_GETDLGCODE) return DLGC_WANTCHARS | DLGC_WANTARROWS;
      return DefWindowProcA(window, message, wParam, lParam);
    case PeerKind::Static:
      if (message == WM_GETDLGCODE) return DLGC_STATIC;
      if (message == STM_GETIMAGE) return reinterpret_cast<LRESULT>(peer->bitmap);
      if (message == STM_SETIMAGE && wParam == IMAGE_BITMAP) {
        HBITMAP previous = peer->bitmap;
        peer->bitmap = reinterpret_cast<HBITMAP>(lParam);
        auto *label = qobject_cast<QLabel *>(widget);
        if (label != nullptr) {
          peer->bitmapRatio = label->devicePixelRatioF();
          QPixmap pixmap = PixmapOfBitmap(peer->bitmap, peer->bitmapRatio);
          label->setPixmap(pixmap);
          label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
          // A picture static takes its bitmap's size (and its frame).
          const int frame = label->frameWidth();
          const QSize size = pixmap.deviceIndependentSize().toSize();
          RECT rect{};
          GetWindowRect(window, &rect);
          SetWindowPos(window, nullptr, rect.left, rect.top, size.width() + 2 * frame, size.height() + 2 * frame,
                       SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        }
        return reinterpret_cast<LRESULT>(previous);
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case PeerKind::ListBox: {
      std::optional<LRESULT> result = ListBoxProc(peer, message, wParam, lParam);
      return result ? *result : DefWindowProcA(window, message, wParam, lParam);
    }
    case PeerKind::Progress: {
      LRESULT result = ProgressBarProc(peer, message, wParam, lParam);
      return result == -2 ? DefWindowProcA(window, message, wParam, lParam) : result;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterFrameworkClasses() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  for (const char *name : {"#32770", "Button", "Edit", "Static", "ListBox", "msctls_progress32"}) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = AfxWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassExA(&windowClass);
  }
}

}  // namespace afx
