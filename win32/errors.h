// Internal to win32/: the one mapping of errno values to Win32 error numbers.
#pragma once
#include "win32/types.h"

namespace win32impl {
DWORD ErrorFromErrno(int errnoValue);
// SetLastError(ErrorFromErrno(errnoValue)).
void SetLastErrorFromErrno(int errnoValue);
}  // namespace win32impl
