// Internal to framework/: what CFile needs of the host beyond descriptors (open with the
// framework's sharing rules, the host's error number as the last error).
#pragma once
#include "win32/types.h"

namespace framework_host {

// A descriptor for `fileName` opened as CFile's `openFlags` ask (never truncated, never
// inherited), or -1 with the reason in GetLastError (ERROR_SHARING_VIOLATION when another
// holder's sharing forbids it). Only a regular file is opened, never through a link at its name
// and never waiting on a FIFO (ERROR_ACCESS_DENIED); a new file is private to its owner.
int OpenShared(LPCSTR fileName, UINT openFlags);
// SetLastError with the Win32 number of a failed descriptor call's errno.
void SetLastErrorFromErrno(int errnoValue);

}  // namespace framework_host
