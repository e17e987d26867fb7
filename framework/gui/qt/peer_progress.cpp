// The progress bar ("msctls_progress32") as a Qt progress bar, answering the documented PBM_
// messages.
#include <QProgressBar>

#include "framework/gui/qt/peer.h"
#include "win32/commctrl.h"

namespace afx {
namespace {

class ProgressPeer : public Peer {
 public:
  ProgressPeer(HWND window, QProgressBar *bar) : Peer(window, bar), m_bar(bar) {}

  void Created(const CREATESTRUCTA &create) override {
    Peer::Created(create);
    widget->setFocusPolicy(Qt::NoFocus);
  }

  std::optional<LRESULT> Answer(UINT message, WPARAM wParam, LPARAM lParam) override {
    // A value below the minimum, as in Qt's reset state, counts as the minimum. This is the
    // position every setting message returns.
    const int previous = m_bar->value() < m_bar->minimum() ? m_bar->minimum() : m_bar->value();
    switch (message) {
      case PBM_SETRANGE:
      case PBM_SETRANGE32: {
        // PBM_SETRANGE packs 16-bit limits into lParam's two words; PBM_SETRANGE32 passes them in
        // wParam and lParam.
        const int low = message == PBM_SETRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
        const int high = message == PBM_SETRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        // The old range is returned packed as low word and high word, cut to 16 bits even after a
        // 32-bit range.
        const auto before = static_cast<LRESULT>((m_bar->minimum() & 0xFFFF) | ((m_bar->maximum() & 0xFFFF) << 16));
        m_bar->setRange(low, high);
        // The old position is clamped into the new range: 80 becomes 50 under 0..50.
        m_bar->setValue(Clamped(previous));
        return before;
      }
      case PBM_GETRANGE: {
        auto *range = reinterpret_cast<PBRANGE *>(lParam);
        if (range != nullptr) {
          range->iLow = m_bar->minimum();
          range->iHigh = m_bar->maximum();
        }
        // A nonzero wParam asks for the low limit, zero for the high one.
        return wParam != 0 ? m_bar->minimum() : m_bar->maximum();
      }
      case PBM_SETPOS: m_bar->setValue(Clamped(static_cast<int>(wParam))); return previous;
      // The delta is added to the clamped old position, then the sum is clamped: 90 plus 30 in
      // 0..100 gives 100.
      case PBM_DELTAPOS: m_bar->setValue(Clamped(previous + static_cast<int>(wParam))); return previous;
      case PBM_SETSTEP: {
        const int before = m_step;
        m_step = static_cast<int>(wParam);
        return before;
      }
      case PBM_STEPIT: {
        // The step wraps past the end to the start, as the system's bar does.
        int next = previous + m_step;
        // With range 0..100, position 95 and step 10, next is 105, which wraps to 0 + 5 = 5.
        if (next > m_bar->maximum()) next = m_bar->minimum() + (next - m_bar->maximum());
        m_bar->setValue(Clamped(next));
        return previous;
      }
      case PBM_GETPOS: return previous;
      default: return std::nullopt;
    }
  }

 private:
  int Clamped(int position) const {
    if (position < m_bar->minimum()) return m_bar->minimum();
    return position > m_bar->maximum() ? m_bar->maximum() : position;
  }

  QProgressBar *m_bar;
  int m_step = 10;  // PBM_STEPIT's step
};

}  // namespace

std::unique_ptr<Peer> MakeProgressPeer(HWND window, const CREATESTRUCTA &, QWidget *parent) {
  auto *bar = new QProgressBar(parent);
  // The system's bar has no text of its own and starts at 0 of 0..100.
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return std::make_unique<ProgressPeer>(window, bar);
}

}  // namespace afx
