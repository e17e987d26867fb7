// Test seams of the serial device services (also usable by demos).
//
// Environment variables read at every enumeration and open:
//   VUROVA2_SYSFS_ROOT  replaces /sys
//   VUROVA2_DEV_ROOT    replaces /dev
#pragma once
#include "win32/types.h"

// Gives the device instance id the COM number (1 to 9999) from now on. Fails with
// ERROR_ALREADY_EXISTS when another device holds that number, ERROR_INVALID_PARAMETER for a
// missing id or a number out of range.
BOOL Win32ReserveComNumber(const char *deviceInstanceId, int comNumber);
// Forgets every COM number handed out so far.
void Win32ResetComNumbers();
