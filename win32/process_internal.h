// Internal to win32/: how CreateProcessA starts its child.
#pragma once
#include <sys/types.h>

#include "win32/types.h"

namespace win32impl {

// Starts the program CreateProcessA's arguments name (already checked for null records and
// known flags). ERROR_SUCCESS and the child's id, or the Win32 error; nothing is left open.
DWORD SpawnProcess(LPCSTR application, LPCSTR commandLine, bool inheritHandles, DWORD creationFlags,
                   const void *environment, LPCSTR currentDirectory, const STARTUPINFOA &startup, pid_t *child);

}  // namespace win32impl
