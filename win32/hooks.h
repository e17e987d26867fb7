// Hooks through which framework/ (Qt) and tests plug into the Win32 stand-in.
#pragma once
#include <string>
#include <vector>
#include "win32/types.h"
#include "win32/window.h"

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

// Kernel handles open now (events, mutexes, threads, ports, device sets), for leak checks.
size_t Win32OpenHandleCount();

// Fixed local time for GetLocalTime (null restores the clock).
void Win32SetLocalTimeOverride(const SYSTEMTIME *time);

// Shifts GetTickCount, so the 32-bit wrap can be reached in tests.
void Win32SetTickCountOffset(DWORD offset);

// The GUI layer that shows windows hears of every change of a window's state, on the thread
// that made it: text, styles (enabled, visible, minimised), geometry, Z order, focus, and
// requests to repaint.
enum Win32WindowChange {
  WIN32_CHANGED_TEXT = 1,
  WIN32_CHANGED_STYLE = 2,
  WIN32_CHANGED_GEOMETRY = 3,
  WIN32_CHANGED_ZORDER = 4,
  WIN32_CHANGED_FOCUS = 5,
  WIN32_CHANGED_INVALIDATED = 6,
  WIN32_CHANGED_DESTROYED = 7,
};
typedef void (*Win32WindowObserverFn)(HWND window, int change);
void Win32SetWindowObserver(Win32WindowObserverFn observer);

// Milliseconds until the calling thread's next timer is due: 0 when one is due now, INFINITE
// when it has none. An external loop arms its own timer with it and then pumps.
DWORD Win32NextTimerDue();
// Handles the calling thread's sent messages and at most `limit` posted or timer messages, each
// offered to `filter` first (a TRUE answer consumes it, as PreTranslateMessage does). Returns
// TRUE while more messages wait, FALSE when the queue is empty; a WM_QUIT taken from the queue
// sets *quitSeen and ends the pass.
typedef BOOL (*Win32MessageFilterFn)(MSG *message, void *context);
BOOL Win32PumpSome(int limit, Win32MessageFilterFn filter, void *context, BOOL *quitSeen, int *quitCode);
