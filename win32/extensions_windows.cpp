// The Windows side of our extensions: a failed port open keeps GetLastError's number and the
// system's own text for it.
#include <cstdio>
#include <cstring>

#include "win32/extensions.h"

namespace {

thread_local HostOpenFailure t_lastFailure;
thread_local bool t_failed = false;

int ReasonFromError(DWORD error) {
  switch (error) {
    // Windows opens a COM port for one program at a time: a held port is refused this way.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return HOST_REASON_BUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return HOST_REASON_MISSING;
    default: return HOST_REASON_OTHER;
  }
}

void SystemText(DWORD error, char *text, size_t size) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                static_cast<DWORD>(size), nullptr);
  // The system ends its texts with a line break and often a full stop; the caller's line goes on.
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' || text[length - 1] == '.'))
    text[--length] = '\0';
  if (length == 0) text[0] = '\0';
}

}  // namespace

// The device path stays empty: \\.\COMn says nothing the port's number does not.
HANDLE Win32OpenPort(LPCSTR deviceName, DWORD flagsAndAttributes) {
  HANDLE port =
      CreateFileA(deviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flagsAndAttributes, nullptr);
  if (port != INVALID_HANDLE_VALUE) {
    t_failed = false;
    return port;
  }
  DWORD error = GetLastError();
  memset(&t_lastFailure, 0, sizeof t_lastFailure);
  t_lastFailure.reason = ReasonFromError(error);
  t_lastFailure.win32Error = error;
  SystemText(error, t_lastFailure.hostText, sizeof t_lastFailure.hostText);
  t_failed = true;
  SetLastError(error);
  return port;
}

BOOL Win32GetLastOpenFailure(HostOpenFailure *failure) {
  if (failure == nullptr) return FALSE;
  if (!t_failed) {
    memset(failure, 0, sizeof *failure);
    return FALSE;
  }
  *failure = t_lastFailure;
  return TRUE;
}

void Win32SetExecutionStateReason(const char *, const char *) {}
