// Basic types, constants and error numbers of our Win32 stand-in.
// Widths follow the Win32 ABI (32-bit DWORD/LONG); pointer-carrying values are pointer-sized.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include <cstddef>
#include <cstdint>

// BOOL is a plain int, so any nonzero value means true; test against FALSE rather than TRUE.
typedef int BOOL;
typedef uint8_t BYTE;
typedef BYTE *LPBYTE;
typedef uint16_t WORD;
// DWORD and UINT are unsigned 32 bits and LONG is signed 32 bits, whatever width the platform
// gives long.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef char CHAR;
// These types, together with WPARAM, LPARAM and LRESULT, are pointer-sized. That lets message
// parameters carry a pointer or handle, as TakeTimer does with a TIMERPROC.
typedef intptr_t LONG_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void *HANDLE;
typedef HANDLE *PHANDLE;
typedef void *LPVOID;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef wchar_t WCHAR;
typedef const WCHAR *LPCWSTR;
typedef WCHAR *LPWSTR;
typedef DWORD *LPDWORD;
typedef int *LPINT;

// HWND and HINSTANCE point to distinct incomplete structs, so the compiler refuses to mix them
// with each other or with HANDLE. The other handle types are plain void pointers and convert
// freely.
struct HWND__;
typedef HWND__ *HWND;
struct HINSTANCE__;
typedef HINSTANCE__ *HINSTANCE;
// HMODULE is the very same type as HINSTANCE.
typedef HINSTANCE HMODULE;
typedef void *HCURSOR;
typedef void *HICON;
typedef void *HBRUSH;
typedef void *HMENU;
typedef void *HBITMAP;
typedef void *HFONT;
typedef void *HRGN;
typedef void *HDC;
typedef void *HGDIOBJ;
typedef void *HGLOBAL;
typedef DWORD COLORREF;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All bits set, which is distinct from a null HANDLE.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// Largest DWORD. Sleep treats it as no limit, and NextDue returns it when there is no timer.
#define INFINITE 0xFFFFFFFFu
#define WINAPI
#define CALLBACK

// Error numbers (GetLastError)
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
// CreateThread reports this code when it cannot register or start a thread.
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_INVALID_DATA 13u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_NOT_READY 21u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_GEN_FAILURE 31u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_DATA 232u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_DIRECTORY 267u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_INCOMPLETE 996u
#define ERROR_IO_PENDING 997u
#define ERROR_NOACCESS 998u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#define ERROR_ALREADY_INITIALIZED 1247u
#define ERROR_NOT_FOUND 1168u
#define ERROR_TIMEOUT 1460u
// An HRESULT cast to LONG, so it is negative, unlike the unsigned error numbers above.
#define E_INVALIDARG ((LONG)0x80070057u)

// Wait results
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
// GetExitCodeThread reports 259 for a thread not yet finished, so a thread that itself returns 259
// looks the same.
#define STILL_ACTIVE 259u
#define MAXIMUM_WAIT_OBJECTS 64u

// CreateThread takes a pointer to this record but does not read it.
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  void *lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

// Handle flags (SetHandleInformation)
#define HANDLE_FLAG_INHERIT 0x1u

// Starting processes (CreateProcessA): the creation flags that mean something here, and the
// records as Win32 lays them out.
#define CREATE_NEW_PROCESS_GROUP 0x200u
#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESTDHANDLES 0x100u

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
typedef STARTUPINFOA *LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION *LPPROCESS_INFORMATION;

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

struct OVERLAPPED {
  ULONG_PTR Internal;      // status of the operation (ERROR_IO_PENDING while running)
  ULONG_PTR InternalHigh;  // bytes transferred
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
typedef OVERLAPPED *LPOVERLAPPED;

// a goes in the low byte and b in the high byte, each cut to 8 bits. MAKEWORD(2, 2) is 0x0202, and
// MAKEWORD(0x1FF, 1) is 0x01FF.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | ((WORD)((BYTE)(b))) << 8))
// After widening to ULONG_PTR these take bits 0–15 and bits 16–31. For 0x12345678 they give 0x5678
// and 0x1234.
#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
#endif  // _WIN32
