// Kernel services of our Win32 stand-in: handles, synchronisation, threads, time, last error.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/types.h"

// Handles
BOOL CloseHandle(HANDLE handle);

// Last error, per thread
DWORD GetLastError();
void SetLastError(DWORD error);

// Events and mutexes
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits: a signalled auto-reset event or a free mutex is taken by the waiter.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds);

// Critical sections (recursive, like Win32's)
struct CRITICAL_SECTION {
  void *impl;
};
typedef CRITICAL_SECTION *LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Interlocked operations on 32-bit words: Or/And/Exchange/CompareExchange return the previous
// value, Increment/Decrement the new one, as on Win32.
LONG InterlockedOr(LONG volatile *target, LONG value);
LONG InterlockedAnd(LONG volatile *target, LONG value);
LONG InterlockedExchange(LONG volatile *target, LONG value);
LONG InterlockedIncrement(LONG volatile *target);
LONG InterlockedDecrement(LONG volatile *target);
LONG InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand);

// Threads
typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);
#define CREATE_SUSPENDED 0x4u
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// A POSIX thread cannot be killed safely: the thread is marked ended with the code and detached;
// it must still finish by itself.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
DWORD GetCurrentThreadId();

// Console control events. A terminal's Ctrl+C (SIGINT) is CTRL_C_EVENT; SIGTERM (a service
// manager or kill) and SIGHUP (a closed terminal) are CTRL_BREAK_EVENT: a request the program may
// decline, since unlike after Windows' close event a POSIX process is not ended when its handler
// returns. Handlers run on a thread of their own, the last added first; when none returns TRUE
// the process ends as the signal would have ended it.
#define CTRL_C_EVENT 0u
#define CTRL_BREAK_EVENT 1u
#define CTRL_CLOSE_EVENT 2u
#define CTRL_LOGOFF_EVENT 5u
#define CTRL_SHUTDOWN_EVENT 6u
typedef BOOL(WINAPI *PHANDLER_ROUTINE)(DWORD ctrlType);
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
// Ends the process at once with the code: no other thread runs on and no static object is
// destroyed; standard output and error are flushed first.
[[noreturn]] void ExitProcess(UINT exitCode);

// Time
void Sleep(DWORD milliseconds);
DWORD GetTickCount();
unsigned long long GetTickCount64();
void GetLocalTime(SYSTEMTIME *time);

// Power: what the calling thread needs of the system while it works. With ES_CONTINUOUS the
// state lasts until the thread changes it again or ends; the previous state is returned, 0 when
// the system could not be asked. On Linux ES_SYSTEM_REQUIRED holds a logind inhibitor
// (win32/execution_state.cpp, texts from Win32SetExecutionStateReason).
typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);
#endif  // _WIN32
