// Hooks through which framework/ (Qt) and tests plug into the Win32 stand-in.
#pragma once
#include <string>
#include <vector>
#include "win32/types.h"

// Called from any thread when a message is posted or sent to the calling thread's queue, so an
// external event loop (Qt) can schedule Win32PumpMessages on that thread.
typedef void (*Win32QueueWakeFn)(void *context);
void Win32SetQueueWakeHook(Win32QueueWakeFn wake, void *context);
// Handles every pending sent and posted message of the calling thread without blocking.
// Returns FALSE once WM_QUIT was taken from the queue (its exit code in *quitCode).
BOOL Win32PumpMessages(int *quitCode);

// Message boxes: a GUI installs a handler; without one the call is recorded, printed to
// standard error and answered IDOK.
typedef int (*Win32MessageBoxFn)(HWND owner, const char *text, const char *caption, UINT type);
void Win32SetMessageBoxHandler(Win32MessageBoxFn handler);
struct Win32MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type;
};
std::vector<Win32MessageBoxRecord> Win32TakeMessageBoxRecords();

// Fixed local time for GetLocalTime (null restores the clock).
void Win32SetLocalTimeOverride(const SYSTEMTIME *time);

// Shifts GetTickCount, so the 32-bit wrap can be reached in tests.
void Win32SetTickCountOffset(DWORD offset);
