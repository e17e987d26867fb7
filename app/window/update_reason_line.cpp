// The failed run's reason under the status line.
#include "app/window/update_reason_line.h"

#include "framework/gui/accessibility.h"
#include "resources/resource_ids.h"
#include "win32/window.h"

namespace {

// The template places the status line at 84, 61 with its size 262 x 14 dialog units, and the
// control below it at 84: the line takes the 9 units between, one line of the dialog's font (8).
constexpr int kStatusLeftUnits = 84;
constexpr int kStatusTopUnits = 61;
constexpr int kStatusWidthUnits = 262;
constexpr int kStatusHeightUnits = 14;

}  // namespace

int UpdateReasonLine::Create(HWND dialog, HWND statusLine, HWND below) {
  RECT status{}, next{};
  if (dialog == nullptr || !GetWindowRect(statusLine, &status) || !GetWindowRect(below, &next)) return -1;
  // The rectangles share the dialog's frame, so their sizes hold in any frame.
  const int width = status.right - status.left;
  const int unitPixels = status.bottom - status.top;
  auto pixelsY = [unitPixels](int units) { return (units * unitPixels + kStatusHeightUnits / 2) / kStatusHeightUnits; };
  const int top = pixelsY(kStatusTopUnits + kStatusHeightUnits);
  const int height = next.top - status.bottom;
  if (height <= 0) return -1;
  const int left = (kStatusLeftUnits * width + kStatusWidthUnits / 2) / kStatusWidthUnits;
  m_hWnd = CreateWindowExA(0, "Static", "", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, left, top, width, height,
                           dialog, reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_FAIL_DETAIL)), nullptr, nullptr);
  if (m_hWnd == nullptr) return -1;
  SendMessageA(m_hWnd, WM_SETFONT, static_cast<WPARAM>(SendMessageA(dialog, WM_GETFONT, 0, 0)), FALSE);
  m_hStatus = statusLine;
  return 0;
}

void UpdateReasonLine::Show(const char *text) {
  if (m_hWnd == nullptr || text == nullptr || text[0] == '\0') return;
  SetWindowTextA(m_hWnd, text);
  AfxSetAccessibleDescription(m_hStatus, text);
  ShowWindow(m_hWnd, SW_SHOWNA);
}

void UpdateReasonLine::Clear() {
  if (m_hWnd == nullptr || !IsWindowVisible(m_hWnd)) return;
  ShowWindow(m_hWnd, SW_HIDE);
  SetWindowTextA(m_hWnd, "");
  AfxSetAccessibleDescription(m_hStatus, nullptr);
}
