// The static ("Static"): a text label ('&' marks a mnemonic unless SS_NOPREFIX), a picture that
// follows the screen's pixel ratio, or a white rectangle; SS_NOTIFY makes clicks STN_CLICKED;
// SS_ENDELLIPSIS cuts a text wider than the control with "..." (the window text stays whole).
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/gdi.h"

namespace afx {
namespace {

class NotifyLabel : public QLabel {
 public:
  explicit NotifyLabel(QWidget *parent) : QLabel(parent) {}

  void SetBitmap(HBITMAP bitmap) {
    m_bitmap = bitmap;
    m_ratio = devicePixelRatioF();
    setPixmap(PixmapOfBitmap(m_bitmap, m_ratio));
  }
  HBITMAP Bitmap() const { return m_bitmap; }

  void SetShownText(const QString &text, bool elide) {
    m_text = text;
    m_elide = elide;
    Elide();
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    Elide();
  }
  void changeEvent(QEvent *event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) Elide();
  }
  void paintEvent(QPaintEvent *event) override {
    // A picture is drawn again for the pixel ratio of the screen the window is on now.
    if (m_bitmap != nullptr && m_ratio != devicePixelRatioF()) {
      m_ratio = devicePixelRatioF();
      QPixmap sharp = PixmapOfBitmap(m_bitmap, m_ratio);
      if (!sharp.isNull()) setPixmap(sharp);
    }
    QLabel::paintEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    HWND window = HwndOf(this);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && window != nullptr &&
        (GetWindowLongA(window, GWL_STYLE) & SS_NOTIFY) != 0 && IsWindowEnabled(window)) {
      NotifyParent(window, STN_CLICKED);
      return;
    }
    QLabel::mouseReleaseEvent(event);
  }

 private:
  // The label's text as the window gives it, cut to the label's room when asked to.
  void Elide() {
    if (!m_elide) {
      if (text() != m_text) setText(m_text);
      return;
    }
    const int room = contentsRect().width() - 2 * margin() - indent() * (indent() > 0 ? 1 : 0);
    QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, room);
    // Qt's ellipsis is one character; the system's is three dots.
    if (shown != m_text && shown.endsWith(QChar(0x2026))) {
      QString cut = m_text;
      while (!cut.isEmpty() && fontMetrics().horizontalAdvance(cut + "...") > room) cut.chop(1);
      shown = cut + "...";
    }
    if (text() != shown) setText(shown);
  }
  QString m_text;
  bool m_elide = false;
  HBITMAP m_bitmap = nullptr;
  qreal m_ratio = 0;  // the device pixel ratio the bitmap was drawn for
};

bool ShowsText(LONG_PTR style) {
  const LONG_PTR type = style & SS_TYPEMASK;
  return type != SS_BITMAP && type != SS_WHITERECT;
}

// Without SS_NOPREFIX '&' marks a mnemonic and "&&" is one '&'.
QString Shown(const QString &text, LONG_PTR style) {
  if (style & SS_NOPREFIX) return text;
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

class StaticPeer : public Peer {
 public:
  StaticPeer(HWND window, QWidget *shown, NotifyLabel *label) : Peer(window, shown), m_label(label) {}

  void Created(const CREATESTRUCTA &create) override {
    Peer::Created(create);
    widget->setFocusPolicy(Qt::NoFocus);
    if ((create.style & SS_TYPEMASK) == SS_WHITERECT) {
      QPalette palette = widget->palette();
      const COLORREF white = GetSysColor(COLOR_WINDOW);
      palette.setColor(QPalette::Window, QColor(GetRValue(white), GetGValue(white), GetBValue(white)));
      widget->setPalette(palette);
    }
  }

  void ShowText(const QString &text) override {
    const LONG_PTR style = GetWindowLongA(hwnd, GWL_STYLE);
    if (m_label != nullptr && ShowsText(style))
      m_label->SetShownText(Shown(text, style), (style & SS_ENDELLIPSIS) != 0);
  }

  std::optional<LRESULT> Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_GETDLGCODE: return DLGC_STATIC;
      case STM_GETIMAGE: return reinterpret_cast<LRESULT>(m_label != nullptr ? m_label->Bitmap() : nullptr);
      case STM_SETIMAGE:
        if (wParam != IMAGE_BITMAP || m_label == nullptr) return std::nullopt;
        return reinterpret_cast<LRESULT>(SetBitmap(reinterpret_cast<HBITMAP>(lParam)));
      default: return std::nullopt;
    }
  }

 private:
  // A picture static takes its bitmap's size (and its frame).
  HBITMAP SetBitmap(HBITMAP bitmap) {
    HBITMAP previous = m_label->Bitmap();
    m_label->SetBitmap(bitmap);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const int frame = m_label->frameWidth();
    const QSize size = m_label->pixmap().deviceIndependentSize().toSize();
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, size.width() + 2 * frame, size.height() + 2 * frame,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return previous;
  }

  NotifyLabel *m_label;  // none for a white rectangle
};

}  // namespace

std::unique_ptr<Peer> MakeStaticPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent) {
  const DWORD style = static_cast<DWORD>(create.style);
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_WHITERECT) {
    auto *frame = new QFrame(parent);
    frame->setAutoFillBackground(true);
    if (create.dwExStyle & WS_EX_DLGMODALFRAME) frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return std::make_unique<StaticPeer>(window, frame, nullptr);
  }
  auto *label = new NotifyLabel(parent);
  const Qt::Alignment horizontal = type == SS_CENTER  ? Qt::AlignHCenter
                                   : type == SS_RIGHT ? Qt::AlignRight
                                                      : Qt::AlignLeft;
  label->setAlignment(horizontal | Qt::AlignTop);  // Win32 statics draw from their top
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(true);
  if (style & SS_SUNKEN)
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  else if (style & WS_BORDER)
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setContextMenuPolicy(Qt::NoContextMenu);
  return std::make_unique<StaticPeer>(window, label, label);
}

}  // namespace afx
