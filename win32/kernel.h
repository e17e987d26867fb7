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

// Handle flags: HANDLE_FLAG_INHERIT says whether CreateProcessA may pass the handle on.
BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags);
BOOL GetHandleInformation(HANDLE handle, LPDWORD flags);

// Files: the serial ports of win32/comm.h and the ends of anonymous pipes. On a pipe both are
// synchronous (no OVERLAPPED): a read waits for data and fails with ERROR_BROKEN_PIPE once every
// write end is closed; a write waits until all is written and fails with ERROR_NO_DATA when
// nobody can read it any more.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
// bInheritHandle of the attributes makes both ends inheritable; size is a hint, 0 the default.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);

// Processes. The command line is split as Windows splits it; a null application means its first
// argument names the program (searched in PATH when it has no '/'). Only the standard handles
// named with STARTF_USESTDHANDLES, and only when inheritable and inheritHandles is TRUE, reach
// the child (null, INVALID_HANDLE_VALUE or one it may not have: /dev/null); nothing else the
// process holds is passed on. CREATE_NEW_PROCESS_GROUP gives the child a process group of its
// own whose id is its process id; CREATE_NO_WINDOW means nothing here. The environment is null
// (the caller's) or a block of "name=value" texts ended by an empty one.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the process runs; then its exit status, or 128 + the signal that ended it.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// SIGKILL; the exit code then reads as exitCode. An ended process: ERROR_ACCESS_DENIED.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();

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
// CTRL_BREAK_EVENT sends SIGTERM to the process group (0: our own), which a console of ours
// sees as CTRL_BREAK_EVENT; CTRL_C_EVENT goes to group 0 only, as SIGINT.
BOOL GenerateConsoleCtrlEvent(DWORD ctrlEvent, DWORD processGroupId);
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

// The user's interface language. On Linux it is read as gettext reads it: the first language of
// LANGUAGE's list that has a language id, unless LC_ALL, LC_MESSAGES or LANG (the first one set)
// is "C" or "POSIX"; else that locale's language. Every language has its default sublanguage
// here; none, "C", "POSIX" or a malformed name give English (United States). "qps" is the
// pseudo-language 0x0501, as Windows names it.
typedef WORD LANGID;
#define PRIMARYLANGID(id) ((WORD)(id)&0x3FF)
#define SUBLANGID(id) ((WORD)(id) >> 10)
#define MAKELANGID(primary, sub) ((WORD)((((WORD)(sub)) << 10) | (WORD)(primary)))
#define SUBLANG_DEFAULT 0x01
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0C
#define LANG_SPANISH 0x0A
#define LANG_JAPANESE 0x11
LANGID GetUserDefaultUILanguage();
#endif  // _WIN32
