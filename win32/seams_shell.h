// Test seams of the shell and system services (also usable by demos). Each override holds until
// it is replaced; null restores the real source.
//
// Environment variables read by the services:
//   VUROVA2_SYSTEM_DIR    the system folder (CSIDL_SYSTEM); default /usr/bin
//   VUROVA2_DRIVER_STORE  the driver store SetupCopyOEMInfA copies into; default /var/lib/vurova2/driver-store
//   VUROVA2_UDEV_RULES_DIR  where SetupCopyOEMInfA writes the package's device rule; default /etc/udev/rules.d
//   VUROVA2_UDEVADM       the program asked to reload the device rules; default udevadm, empty: none
//   VUROVA2_ELEVATED      1 or 0: whether SetupCopyOEMInfA counts the process as allowed to change the
//                         device setup; default: the effective user is root. It grants no rights:
//                         writing into a system folder still needs them.
//   VUROVA2_XDG_OPEN      the program that opens folders, documents and web addresses; default xdg-open
//   VUROVA2_OS_RELEASE    the distribution description file; default /etc/os-release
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

