// The main dialog's progress bar during an update run.
#include "app/window/update_progress_bar.h"

#include <cstdio>

#include "app/update_phase.h"
#include "framework/gui/accessibility.h"
#include "resources/resource_ids.h"
#include "win32/commctrl.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

// The template places the status line at 61 and its height at 14 dialog units, the control
// below it at 84: the bar takes the free units between them.
constexpr int kStatusTopUnits = 61;
constexpr int kStatusHeightUnits = 14;
constexpr int kGapUnits = 1;
constexpr int kBarHeightUnits = 6;

}  // namespace

int UpdateProgressBar::Create(HWND dialog, HWND statusLine, HWND below) {
  RECT status{}, next{};
  if (dialog == nullptr || !GetWindowRect(statusLine, &status) || !GetWindowRect(below, &next)) return -1;
  // The rectangles share the dialog's frame, so their sizes and distances hold in any frame.
  const int unitPixels = status.bottom - status.top;
  auto pixelsY = [unitPixels](int units) { return (units * unitPixels + kStatusHeightUnits / 2) / kStatusHeightUnits; };
  const int top = pixelsY(kStatusTopUnits + kStatusHeightUnits + kGapUnits);
  int height = pixelsY(kBarHeightUnits);
  const int room = (next.top - status.bottom) - pixelsY(kGapUnits) * 2;
  if (height > room && room > 0) height = room;
  // Its left edge is the status line's, found from the status line's own width in units.
  const int left = (84 * (status.right - status.left) + 131) / 262;
  m_hWnd = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, left, top, status.right - status.left, height, dialog,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_UPDATE_PROGRESS)), nullptr, nullptr);
  if (m_hWnd == nullptr) return -1;
  SendMessageA(m_hWnd, PBM_SETRANGE32, 0, UPDATE_PROGRESS_END);
  return 0;
}

void UpdateProgressBar::Begin() {
  if (m_hWnd == nullptr) return;
  m_nPosition = 0;
  m_nNamedPhase = 0;
  m_nNamedSecond = -1;
  SendMessageA(m_hWnd, PBM_SETPOS, 0, 0);
  AfxSetAccessibleName(m_hWnd, "Starting the update");
  ShowWindow(m_hWnd, SW_SHOWNA);
}

void UpdateProgressBar::MoveTo(int position) {
  // Never back: a late timer may read an older phase's tick.
  if (position <= m_nPosition) return;
  m_nPosition = position;
  SendMessageA(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void UpdateProgressBar::Refresh() {
  if (m_hWnd == nullptr || !IsWindowVisible(m_hWnd)) return;
  int phase = g_nUpdatePhase.load(std::memory_order_acquire);
  if (phase == UPDATE_PHASE_NONE) return;  // the outcome is on its way
  DWORD spent = GetTickCount() - g_dwUpdatePhaseTick.load();
  MoveTo(UpdateProgressPosition(phase, spent));
  int second = static_cast<int>(spent / 1000);
  if (phase != m_nNamedPhase || second != m_nNamedSecond) {
    m_nNamedPhase = phase;
    m_nNamedSecond = second;
    char name[100];
    std::snprintf(name, sizeof name, "%s, %d s", UpdatePhaseText(phase), second);
    AfxSetAccessibleName(m_hWnd, name);
  }
}

void UpdateProgressBar::Finish() {
  if (m_hWnd == nullptr) return;
  // Hidden first: no one sees a full bar beside a status line that does not say the outcome yet.
  ShowWindow(m_hWnd, SW_HIDE);
  MoveTo(UPDATE_PROGRESS_END);
}
