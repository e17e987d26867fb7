// The progress bar ("msctls_progress32") as a Qt progress bar, answering the documented PBM_
// messages.
#include <QProgressBar>

#include "framework/gui/qt/qt_host.h"
#include "win32/commctrl.h"

namespace afx {

QWidget *MakeProgressBar(QWidget *parent) {
  auto *bar = new QProgressBar(parent);
  // The system's bar has no text of its own and starts at 0 of 0..100.
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

LRESULT ProgressBarProc(Peer *peer, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *bar = static_cast<QProgressBar *>(peer->widget.data());
  const int previous = bar->value() < bar->minimum() ? bar->minimum() : bar->value();
  auto clampTo = [bar](int position) {
    if (position < bar->minimum()) return bar->minimum();
    return position > bar->maximum() ? bar->maximum() : position;
  };
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const int low = message == PBM_SETRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
      const int high = message == PBM_SETRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
      const LRESULT before = static_cast<LRESULT>((bar->minimum() & 0xFFFF) | ((bar->maximum() & 0xFFFF) << 16));
      bar->setRange(low, high);
      bar->setValue(clampTo(previous));
      return before;
    }
    case PBM_GETRANGE: {
      auto *range = reinterpret_cast<PBRANGE *>(lParam);
      if (range != nullptr) {
        range->iLow = bar->minimum();
        range->iHigh = bar->maximum();
      }
      return wParam != 0 ? bar->minimum() : bar->maximum();
    }
    case PBM_SETPOS: bar->setValue(clampTo(static_cast<int>(wParam))); return previous;
    case PBM_DELTAPOS: bar->setValue(clampTo(previous + static_cast<int>(wParam))); return previous;
    case PBM_SETSTEP: {
      const int before = peer->progressStep;
      peer->progressStep = static_cast<int>(wParam);
      return before;
    }
    case PBM_STEPIT: {
      // The step wraps past the end to the start, as the system's bar does.
      int next = previous + peer->progressStep;
      if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum());
      bar->setValue(clampTo(next));
      return previous;
    }
    case PBM_GETPOS: return previous;
    default: return -2;  // not a progress bar message
  }
}

}  // namespace afx
