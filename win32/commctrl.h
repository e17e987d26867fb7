// Common controls of our Win32 stand-in: the GUI layer provides them, so initialising only checks
// the request.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"

struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX *LPINITCOMMONCONTROLSEX;
#define ICC_WIN95_CLASSES 0xFFu

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init);

// The progress bar: the GUI layer makes it a window class of its own.
#define PROGRESS_CLASSA "msctls_progress32"
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
struct PBRANGE {
  int iLow;
  int iHigh;
};
typedef PBRANGE *PPBRANGE;
#endif  // _WIN32
