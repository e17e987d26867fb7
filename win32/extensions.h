// What our code needs beyond the Win32 API, on both platforms: each item here has a Linux side
// in the stand-in and a Windows side over the real API (extensions_windows.cpp).
#pragma once
#include <string>
#include <vector>

#include "win32/types.h"

// Paths are written with the host's separator; every text around it stays as on Windows.
#ifdef _WIN32
#define PATH_SEPARATOR '\\'
#define PATH_SEPARATOR_STR "\\"
#else
#define PATH_SEPARATOR '/'
#define PATH_SEPARATOR_STR "/"
#endif

// GetVersionExA's platform id of a POSIX host; its service-pack text then names the kernel and
// the distribution. Windows never reports it.
#define VER_PLATFORM_POSIX 0x100u

// The arguments of a command-line text, split as Windows splits them (quotes, backslashes).
std::vector<std::string> Win32SplitCommandLine(const char *text);
// One argument quoted so that Win32SplitCommandLine gives it back unchanged.
std::string Win32QuoteArgument(const std::string &argument);
// The text after the program's name in a command line, the name read as Windows reads it: quoted
// whole (no escapes: a Windows path holds no '"'), or up to the first blank.
const char *Win32ArgumentsAfterProgramName(const char *commandLine);
// The program's arguments after its own name. On Linux they are the kernel's argument vector
// itself, never a text read back, so nothing in the program's path (a '"', blanks, a switch-like
// name) can become an argument; on Windows the command line split as Windows splits it.
std::vector<std::string> Win32CommandLineArguments();

// First thing in every program: on Windows, DLLs are loaded from the system folder only (never the
// program's folder, the current folder or PATH); nothing to do on Linux.
void Win32RestrictDllSearch();
// The console shows the program's UTF-8 texts as their letters: on Windows its output code page
// becomes UTF-8 (a terminal here takes UTF-8 as it is).
void Win32UseUtf8Console();

// Why the host refused the last port open that failed on this thread. GetLastError folds
// several host reasons into one number (a denied permission, a port held by another program and
// a held lock all give 5 on Linux), and a user needs to know which.
enum HostOpenReason {
  HOST_REASON_NONE = 0,
  HOST_REASON_PERMISSION = 1,  // the user may not open the device node
  HOST_REASON_BUSY = 2,        // another program holds the port (exclusive open or lock)
  HOST_REASON_NOT_A_PORT = 3,  // the node is no terminal device (a regular file, a FIFO)
  HOST_REASON_MISSING = 4,     // no such port or device node
  HOST_REASON_OTHER = 5,
};

#define HOST_PATH_SIZE 260
#define HOST_HOLDER_SIZE 64
#define HOST_TEXT_SIZE 160

struct HostOpenFailure {
  int reason;                       // a HostOpenReason
  int hostError;                    // the host's errno (Linux; 0 on Windows)
  DWORD win32Error;                 // what GetLastError gave
  char devicePath[HOST_PATH_SIZE];  // the device node tried, empty when none was found
  char holder[HOST_HOLDER_SIZE];    // the program holding a busy port when the host shows it
  // When no holder is shown: a service known to hold such ports that runs (ModemManager,
  // brltty); empty when none does (and on Windows).
  char likelyHolder[HOST_HOLDER_SIZE];
  char hostText[HOST_TEXT_SIZE];  // Windows: the system's own words for win32Error; Linux: empty
};

// Opens a COM port (\\.\COMn) for overlapped or plain I/O, alone, and keeps the reason when it
// fails. Otherwise as CreateFileA.
HANDLE Win32OpenPort(LPCSTR deviceName, DWORD flagsAndAttributes);

// FALSE (and *failure zeroed) when the last port open on this thread succeeded or none was
// tried.
BOOL Win32GetLastOpenFailure(HostOpenFailure *failure);

// Who holds the system up and why, for SetThreadExecutionState(ES_CONTINUOUS |
// ES_SYSTEM_REQUIRED) from then on. Linux lists them with logind's inhibitors (what users see in
// `systemd-inhibit --list` and a desktop's "cannot suspend" notice); Windows' call takes no texts,
// so there this does nothing.
void Win32SetExecutionStateReason(const char *who, const char *why);
