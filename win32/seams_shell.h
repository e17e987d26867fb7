// Test seams of the shell and system services (also usable by demos). Each override holds until
// it is replaced; null restores the real source.
//
// The environment variables the services obey in a test build (the system folder, the driver
// store, the rules folder, udevadm, the desktop's opener, the os-release file) are listed in
// win32/test_seams.h.
#pragma once
#include <string>
#include <vector>
#include "win32/extensions.h"
#include "win32/shell.h"

// What GetCommandLineA returns.
void Win32SetCommandLineOverride(const char *commandLine);
// What GetModuleFileNameA reports as the program's path.
void Win32SetModuleFileNameOverride(const char *path);
// What GetVersionExA reports (the caller's size field still chooses the record).
void Win32SetVersionOverride(const OSVERSIONINFOEXA *record);
