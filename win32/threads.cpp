// Threads, thread ids and the per-thread last error.
#include <atomic>
#include <thread>

#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/thread_internal.h"

namespace win32impl {
namespace {

// Kernel object for a thread. Waits on it end once finished is set. finished and exitCode are
// written only under WaitLock, by whichever comes first: the thread's own body or TerminateThread.
// Once set, finished is never cleared.
class ThreadObject : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::Thread; }
  bool waitable() const override { return true; }
  bool signalled(DWORD) const override { return finished; }

  DWORD threadId = 0;
  bool finished = false;  // guarded by WaitLock()
  DWORD exitCode = STILL_ACTIVE;
};

// Each thread has its own last error and id. t_threadId stays 0 until GetCurrentThreadId or the
// CreateThread body assigns it.
thread_local DWORD t_lastError = 0;
thread_local DWORD t_threadId = 0;

// Ids start at 0x100 and step by 4, so successive calls give 0x100, 0x104, 0x108. The atomic lets
// any number of threads draw ids at once without getting the same one.
DWORD NewThreadId() {
  static std::atomic<DWORD> next{0x100};
  return next.fetch_add(4);
}

}  // namespace
}  // namespace win32impl

using namespace win32impl;

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD GetCurrentThreadId() {
  // A thread not started by CreateThread gets its id lazily on its first call. It draws from the
  // same counter, so its id differs from every CreateThread id.
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The object is shared by the handle table and the thread's lambda, so it stays alive while the
  // thread runs even after its handle is closed.
  auto object = std::make_shared<ThreadObject>();
  object->threadId = NewThreadId();
  HANDLE handle = RegisterObject(object);
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  try {
    // The id is set before start runs, so GetCurrentThreadId inside start matches the id reported
    // to the caller. The queue is shut down before finished is set, so a waiter woken by the
    // finish no longer finds the thread's queue.
    std::thread([object, start, parameter]() {
      t_threadId = object->threadId;
      DWORD code = start(parameter);
      ShutdownCurrentThreadQueue();
      {
        std::lock_guard<std::mutex> guard(WaitLock());
        if (!object->finished) {  // TerminateThread already fixed the code
          object->exitCode = code;
          object->finished = true;
        }
      }
      NotifyWaiters();
    }).detach();
  } catch (...) {
    // If the thread cannot be started, the handle already registered is released and no id is
    // reported.
    CloseObject(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = object->threadId;
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = LookupAs<ThreadObject>(thread, ObjectKind::Thread);
  if (!object || exitCode == nullptr) {
    // A bad handle is reported first. A valid handle with a null out pointer gives
    // ERROR_INVALID_PARAMETER.
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(WaitLock());
  *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateThread(HANDLE thread, DWORD exitCode) {
  auto object = LookupAs<ThreadObject>(thread, ObjectKind::Thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    // Only the first finisher sets the code. A later normal return or a second TerminateThread
    // leaves it unchanged.
    if (!object->finished) {
      object->exitCode = exitCode;
      object->finished = true;
    }
  }
  NotifyWaiters();
  // The thread itself keeps running until it returns; one blocked in its message loop is asked
  // to leave it, so it does not outlive its owner's objects.
  RequestThreadQuit(object->threadId);
  return TRUE;
}
