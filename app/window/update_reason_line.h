// The line under the main dialog's status after a failed run: the engine's last step and its
// reason ("Writing the firmware: Key didn't accept flash write command"), in the room the
// progress bar uses during a run, cut to the field with "...", and told to screen readers as the
// status line's description. The status line keeps its own text.
#pragma once
#include "win32/types.h"

class UpdateReasonLine {
 public:
  // Makes the hidden line between the status line and the control below it. 0, or -1.
  int Create(HWND dialog, HWND statusLine, HWND below);
  void Show(const char *text);
  // A new run, or another key: the reason no longer belongs to what the dialog shows.
  void Clear();
  HWND Window() const { return m_hWnd; }

 private:
  HWND m_hWnd = nullptr;
  HWND m_hStatus = nullptr;
};
