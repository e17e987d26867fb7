// Shell and system services of our Win32 stand-in: the user's folders, the program's own path
// and command line, directories, the system version, and starting programs and documents.
#pragma once
#ifdef _WIN32
#include "win32/windows_api.h"
#else
#include "win32/extensions.h"
#include "win32/types.h"

#define MAX_PATH 260

typedef LONG HRESULT;
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005u)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Folder ids
#define CSIDL_APPDATA 0x001a
#define CSIDL_SYSTEM 0x0025
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0u
#define SHGFP_TYPE_DEFAULT 1u

// CSIDL_APPDATA is $XDG_DATA_HOME, else $HOME/.local/share; it fails when neither is known.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
// CSIDL_SYSTEM is $VUROVA2_SYSTEM_DIR, else /usr/bin; `path` holds MAX_PATH bytes.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create);

// ERROR_ALREADY_EXISTS when the folder is there, ERROR_PATH_NOT_FOUND when its parent is not.
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes);

// The running program's full path (module null). A short buffer receives the cut, terminated
// path; the result is then `size` with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// The program's path, then its arguments, each quoted as Windows quotes them when needed.
LPSTR GetCommandLineA();

// Version records
#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u
#define VER_NT_DOMAIN_CONTROLLER 2u
#define VER_NT_SERVER 3u

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA *LPOSVERSIONINFOA;

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXA *LPOSVERSIONINFOEXA;
static_assert(sizeof(OSVERSIONINFOA) == 148, "version record size as on Win32");
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "extended version record size as on Win32");

// The size field chooses the record: 148 fills the plain one, 156 the extended one.
// POSIX hosts: major and minor from the kernel release, the build number its third number,
// the product type VER_NT_WORKSTATION.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
inline BOOL GetVersionExA(LPOSVERSIONINFOEXA info) { return GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(info)); }

// Folders, web addresses and documents open through xdg-open; a program file starts directly
// with `parameters` split as a Windows command line is split, never through a shell.
// Results above 32 mean success; otherwise one of the small error numbers below.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int showCommand);
#endif  // _WIN32
