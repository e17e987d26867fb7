// The Windows side of our extensions: a failed port open keeps GetLastError's number and the
// system's own text for it.
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/device_text.h"
#include "win32/extensions.h"

namespace {

// What the texts built from it keep (probe_failure's "%.120s").
constexpr size_t kMaxSystemText = 120;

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

// The system's own words for an error, on one line. They are outside text like a device's (a
// language pack, another system), so they pass the same escaping before any line shows them.
void SystemText(DWORD error, char *text, size_t size) {
  char raw[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, raw,
                                sizeof raw, nullptr);
  std::string words(raw, length < sizeof raw ? length : 0);
  // The system breaks its texts into lines for its own boxes and often ends them with a full stop;
  // the caller's line goes on.
  for (char &c : words) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!words.empty() && (words.back() == ' ' || words.back() == '.')) words.pop_back();
  std::string safe = win32impl::DeviceText(words, size - 1 < kMaxSystemText ? size - 1 : kMaxSystemText, false);
  snprintf(text, size, "%s", safe.c_str());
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

std::vector<std::string> Win32CommandLineArguments() {
  return Win32SplitCommandLine(Win32ArgumentsAfterProgramName(GetCommandLineA()));
}
