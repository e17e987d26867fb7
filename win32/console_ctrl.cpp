// Console control events from POSIX signals. A signal handler may do almost nothing, so it only
// writes the signal's number into a pipe; a thread of ours reads it and calls the handlers,
// outside signal context, where they may lock, post messages and print.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "win32/errors.h"
#include "win32/kernel.h"

namespace {

std::mutex g_lock;
std::vector<PHANDLER_ROUTINE> g_handlers;  // guarded by g_lock
int g_pipe[2] = {-1, -1};
bool g_installed = false;  // guarded by g_lock

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signalNumber) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  // A full pipe drops the signal: dozens are already waiting to be handled.
  ssize_t written = write(g_pipe[1], &byte, 1);
  (void)written;
  errno = saved;
}

DWORD EventOfSignal(int signalNumber) { return signalNumber == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT; }

void Dispatch() {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = read(g_pipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    std::vector<PHANDLER_ROUTINE> handlers;
    {
      std::lock_guard<std::mutex> guard(g_lock);
      handlers.assign(g_handlers.rbegin(), g_handlers.rend());
    }
    bool handled = false;
    for (PHANDLER_ROUTINE handler : handlers) {
      if (handler(EventOfSignal(byte))) {
        handled = true;
        break;
      }
    }
    if (!handled) {
      // As the signal would have: the shell sees the process killed by it.
      std::fflush(nullptr);
      signal(byte, SIG_DFL);
      raise(byte);
    }
  }
}

bool Install() {
  // A console program learns that the reader of its output has gone from the write's error, as
  // on Windows: the signal would end it in the middle of writing a key.
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
  std::thread(Dispatch).detach();
  for (int signalNumber : kSignals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
  }
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (handler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!add) {
    auto found = std::find(g_handlers.begin(), g_handlers.end(), handler);
    if (found == g_handlers.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    g_handlers.erase(found);
    return TRUE;
  }
  if (!g_installed) {
    if (!Install()) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    g_installed = true;
  }
  g_handlers.push_back(handler);
  return TRUE;
}

BOOL GenerateConsoleCtrlEvent(DWORD ctrlEvent, DWORD processGroupId) {
  int signalNumber = 0;
  if (ctrlEvent == CTRL_BREAK_EVENT) {
    signalNumber = SIGTERM;
  } else if (ctrlEvent == CTRL_C_EVENT && processGroupId == 0) {
    // Win32 delivers CTRL_C_EVENT to the caller's whole console only; for one group it
    // succeeds and delivers nothing, which is refused here so the caller learns it at once.
    signalNumber = SIGINT;
  }
  // Group 1 would be kill(-1): every process we may signal.
  if (signalNumber == 0 || processGroupId == 1 || processGroupId > static_cast<DWORD>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Group 0 is the caller's own process group, as Win32's 0 is every process of its console.
  if (killpg(static_cast<pid_t>(processGroupId), signalNumber) != 0) {
    win32impl::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

void ExitProcess(UINT exitCode) {
  std::fflush(nullptr);
  _exit(static_cast<int>(exitCode));
}
