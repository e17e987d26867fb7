// Our addition to the Win32 error model: why the host refused the last port open that failed on
// this thread. GetLastError folds several host reasons into one number (a denied permission, a
// port held by another program and a held lock all give 5), and a user needs to know which.
#pragma once
#include "win32/types.h"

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

struct HostOpenFailure {
  int reason;                       // a HostOpenReason
  int hostError;                    // the host's errno
  DWORD win32Error;                 // what GetLastError gave
  char devicePath[HOST_PATH_SIZE];  // the device node tried, empty when none was found
  char holder[HOST_HOLDER_SIZE];    // the program holding a busy port when the host shows it
  // When no holder is shown: a service known to hold such ports that runs (ModemManager,
  // brltty); empty when none does.
  char likelyHolder[HOST_HOLDER_SIZE];
};

// FALSE (and *failure zeroed) when the last CreateFileA of a port on this thread succeeded or
// none was tried.
BOOL Win32GetLastOpenFailure(HostOpenFailure *failure);
