// Common controls need no set-up here; a malformed request still fails as it would on Win32.
#include "win32/commctrl.h"
#include "win32/kernel.h"

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *init) {
  if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
