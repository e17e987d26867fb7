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
#endif  // _WIN32
