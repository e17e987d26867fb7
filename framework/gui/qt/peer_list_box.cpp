// The list box ("ListBox"): the documented LB_ messages over a list widget; only the user's
// selection changes are told as LBN_SELCHANGE (with LBS_NOTIFY).
#include <QListWidget>
#include <QScrollBar>

#include <cstring>
#include <string>

#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "win32/input.h"

namespace afx {
namespace {

class ListBoxPeer : public Peer {
 public:
  ListBoxPeer(HWND window, QListWidget *list) : Peer(window, list), m_list(list) {
    // The lambda captures this. The connection ends when DestroyPeer deletes the list, which
    // happens before the peer itself is destroyed.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this] {
      // LBS_NOTIFY is read from the current style, so a style changed after creation counts.
      if (!m_quiet && (GetWindowLongA(hwnd, GWL_STYLE) & LBS_NOTIFY)) NotifyParent(hwnd, LBN_SELCHANGE);
    });
  }

  UINT ColorRequest(LONG_PTR) const override { return WM_CTLCOLORLISTBOX; }

  // A list box does nothing with Ctrl and a letter; every other key is the list's own.
  bool WidgetActsOnKey(UINT message, WPARAM key) const override {
    // GetKeyState below zero means Ctrl is held. Returning false keeps Ctrl with a letter from
    // reaching the list.
    return !(message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0 && key >= 'A' && key <= 'Z');
  }

  std::optional<LRESULT> Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
    const int count = m_list->count();
    // wParam is compared as a signed value, so -1 is out of range rather than a huge index; with 3
    // items, only 0, 1 and 2 are valid.
    const bool valid = static_cast<intptr_t>(wParam) >= 0 && static_cast<intptr_t>(wParam) < count;
    const int index = static_cast<int>(wParam);
    switch (message) {
      // Returns the index of the new item, which is the old count because addItem appends: adding
      // to 3 items gives 3.
      case LB_ADDSTRING: m_list->addItem(ToQt(reinterpret_cast<const char *>(lParam))); return count;
      case LB_DELETESTRING:
        if (!valid) return LB_ERR;
        // takeItem only unlinks the item; the delete frees it. The answer is the count that
        // remains.
        delete m_list->takeItem(index);
        return m_list->count();
      case LB_RESETCONTENT: m_list->clear(); return LB_OKAY;
      case LB_GETCOUNT: return count;
      case LB_GETTEXT: {
        if (!valid || lParam == 0) return LB_ERR;
        // The caller's buffer must hold this many bytes plus the nul, as LB_GETTEXTLEN reports.
        const std::string text = FromQt(m_list->item(index)->text());
        std::memcpy(reinterpret_cast<char *>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
      }
      case LB_GETTEXTLEN:
        if (!valid) return LB_ERR;
        // The same conversion as LB_GETTEXT, so the length agrees with the bytes that are copied.
        return static_cast<LRESULT>(FromQt(m_list->item(index)->text()).size());
      // In LB_SETSEL the index is in lParam and the select flag is in wParam, the other way round
      // from the other messages.
      case LB_SETSEL: return SetSelection(wParam != 0, lParam);
      case LB_GETSEL:
        if (!valid) return LB_ERR;
        return m_list->item(index)->isSelected() ? 1 : 0;
      case LB_GETSELCOUNT: {
        int selected = 0;
        for (int i = 0; i < count; ++i) selected += m_list->item(i)->isSelected() ? 1 : 0;
        return selected;
      }
      case LB_GETSELITEMS: {
        auto *items = reinterpret_cast<int *>(lParam);
        if (items == nullptr) return LB_ERR;
        int written = 0;
        // Writes at most wParam indices, in ascending order: wParam 2 with rows 0, 3 and 5
        // selected writes 0 and 3 and returns 2.
        for (int i = 0; i < count && written < static_cast<int>(wParam); ++i) {
          if (m_list->item(i)->isSelected()) items[written++] = i;
        }
        return written;
      }
      case LB_SETTOPINDEX:
        // An empty list takes index 0 without error.
        if (!valid) return count == 0 && wParam == 0 ? LB_OKAY : LB_ERR;
        m_list->scrollToItem(m_list->item(index), QAbstractItemView::PositionAtTop);
        return LB_OKAY;
      case LB_GETTOPINDEX: {
        // The item under viewport point (1, 1) is the top visible row; an empty spot there reports
        // 0.
        QListWidgetItem *top = m_list->itemAt(1, 1);
        return top != nullptr ? m_list->row(top) : 0;
      }
      // With no current row, the caret is reported as 0.
      case LB_GETCARETINDEX: return m_list->currentRow() >= 0 ? m_list->currentRow() : 0;
      case LB_SETCARETINDEX:
        if (!valid) return LB_ERR;
        m_quiet = true;
        // NoUpdate moves the caret without touching the selection; m_quiet still silences any
        // selection signal.
        m_list->selectionModel()->setCurrentIndex(m_list->model()->index(index, 0), QItemSelectionModel::NoUpdate);
        m_quiet = false;
        m_list->scrollToItem(m_list->item(index), QAbstractItemView::EnsureVisible);
        return LB_OKAY;
      case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
      default: return std::nullopt;
    }
  }

 private:
  // Selecting from code is no user's change: no LBN_SELCHANGE.
  LRESULT SetSelection(bool select, LPARAM which) {
    const int count = m_list->count();
    // -1 means every item; any other out-of-range index fails before anything changes.
    if (which != -1 && (which < 0 || which >= count)) return LB_ERR;
    m_quiet = true;
    if (which == -1) {
      for (int i = 0; i < count; ++i) m_list->item(i)->setSelected(select);
    } else {
      m_list->item(static_cast<int>(which))->setSelected(select);
    }
    m_quiet = false;
    return LB_OKAY;
  }

  QListWidget *m_list;
  bool m_quiet = false;  // a change made by a message, not by the user
};

}  // namespace

std::unique_ptr<Peer> MakeListBoxPeer(HWND window, const CREATESTRUCTA &create, QWidget *parent) {
  const DWORD style = static_cast<DWORD>(create.style);
  auto *list = new QListWidget(parent);
  // Only LBS_EXTENDEDSEL gives range selection; every other style, LBS_MULTIPLESEL included,
  // selects one item.
  list->setSelectionMode((style & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                   : QAbstractItemView::SingleSelection);
  // LBS_DISABLENOSCROLL keeps the vertical bar shown even when nothing scrolls.
  list->setVerticalScrollBarPolicy((style & LBS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setContextMenuPolicy(Qt::NoContextMenu);
  // Uniform sizes let Qt lay out long lists without measuring each item.
  list->setUniformItemSizes(true);
  if ((style & WS_BORDER) == 0) list->setFrameStyle(QFrame::NoFrame);
  return std::make_unique<ListBoxPeer>(window, list);
}

}  // namespace afx
