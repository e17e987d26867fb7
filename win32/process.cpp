// Processes: CreateProcessA's child behind a waitable handle, its exit code and its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "win32/errors.h"
#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/process_internal.h"

namespace win32impl {
namespace {

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t id) : pid(id) {}
  ObjectKind kind() const override { return ObjectKind::Process; }
  bool waitable() const override { return true; }
  bool signalled(DWORD) const override { return finished; }

  const pid_t pid;
  // Guarded by WaitLock(). Until `finished` is set the child is not reaped, so its id cannot
  // have passed to another process.
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;
  DWORD terminateCode = 0;
};

// The child's first thread, which ends with it. On Linux it has the process's id.
class ProcessThreadObject : public KernelObject {
 public:
  explicit ProcessThreadObject(std::shared_ptr<ProcessObject> process) : m_process(std::move(process)) {}
  ObjectKind kind() const override { return ObjectKind::ProcessThread; }
  bool waitable() const override { return true; }
  bool signalled(DWORD threadId) const override { return m_process->signalled(threadId); }

 private:
  const std::shared_ptr<ProcessObject> m_process;
};

// When the child was reaped by someone else (SIGCHLD set to be ignored) its status is lost; this
// stands for it, never 0, which would claim success.
constexpr DWORD kStatusLost = 255;

int WaitForEnd(pid_t pid, siginfo_t *info, int options) {
  int result;
  do {
    *info = siginfo_t{};
    result = waitid(P_PID, pid, info, WEXITED | options);
  } while (result < 0 && errno == EINTR);
  return result;
}

DWORD ExitCodeOf(const siginfo_t &info) {
  // A process a signal ended reads as a shell reports it: 128 + the signal's number.
  if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) return 128u + static_cast<DWORD>(info.si_status);
  return static_cast<DWORD>(info.si_status);
}

// One thread per child waits for its end and reaps it: only this child, never any other of the
// process's children, and only after its end is recorded (WNOWAIT first).
void WatchChild(const std::shared_ptr<ProcessObject> &process) {
  siginfo_t info;
  int result = WaitForEnd(process->pid, &info, WNOWAIT);
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (process->terminated) {
      process->exitCode = process->terminateCode;
    } else {
      process->exitCode = result == 0 ? ExitCodeOf(info) : kStatusLost;
    }
    process->finished = true;
  }
  NotifyWaiters();
  if (result == 0) WaitForEnd(process->pid, &info, 0);
}

std::shared_ptr<ProcessObject> Process(HANDLE handle) {
  auto process = LookupAs<ProcessObject>(handle, ObjectKind::Process);
  if (!process) SetLastError(ERROR_INVALID_HANDLE);
  return process;
}

}  // namespace
}  // namespace win32impl

using namespace win32impl;

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                    LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  // A flag that cannot be honoured here (a suspended start, a console of its own) is refused
  // rather than dropped.
  const DWORD knownFlags = CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
  if (startupInfo == nullptr || processInformation == nullptr ||
      (applicationName == nullptr && commandLine == nullptr) || (creationFlags & ~knownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  pid_t child = 0;
  DWORD error = SpawnProcess(applicationName, commandLine, inheritHandles != FALSE, creationFlags, environment,
                             currentDirectory, *startupInfo, &child);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>(child);
  try {
    std::thread([process] { WatchChild(process); }).detach();
  } catch (...) {
    // Nobody would see the child end or reap it.
    kill(child, SIGKILL);
    siginfo_t info;
    WaitForEnd(child, &info, 0);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  processInformation->hProcess = RegisterObject(process);
  processInformation->hThread = RegisterObject(std::make_shared<ProcessThreadObject>(process));
  processInformation->dwProcessId = static_cast<DWORD>(child);
  processInformation->dwThreadId = static_cast<DWORD>(child);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto object = Process(process);
  if (!object) return FALSE;
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(WaitLock());
  *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  auto object = Process(process);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(WaitLock());
  // Win32 refuses to end a process that has ended.
  if (object->finished) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (kill(object->pid, SIGKILL) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (!object->terminated) {
    object->terminated = true;
    object->terminateCode = exitCode;
  }
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  auto object = Process(process);
  return object ? static_cast<DWORD>(object->pid) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
