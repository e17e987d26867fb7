// The main dialog's progress bar: made under the status line in the room the template leaves
// there, shown only while an update runs. It follows the phases the worker publishes and never
// goes back.
#pragma once
#include "win32/types.h"

class UpdateProgressBar {
 public:
  // Makes the hidden bar between the status line and the control below it. 0, or -1.
  int Create(HWND dialog, HWND statusLine, HWND below);
  // A run was taken by the worker: the bar shows from its start.
  void Begin();
  // A phase the worker posted, and the dialog's timer: both show the published phase's progress.
  void Refresh();
  // The run's outcome: the bar reaches its end and is hidden with it.
  void Finish();
  HWND Window() const { return m_hWnd; }

 private:
  void MoveTo(int position);
  HWND m_hWnd = nullptr;
  int m_nPosition = 0;
  int m_nNamedPhase = 0;
  int m_nNamedSecond = -1;
};
