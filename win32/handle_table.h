// Internal to win32/: the process-wide handle table and the shared wait machinery.
// Handles are counter values (never 0, -1 or 0xFEEEFEEE) and are never reused, so a stale
// handle can only fail with ERROR_INVALID_HANDLE.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include "win32/types.h"

namespace win32impl {

enum class ObjectKind { Event, Mutex, Thread, CommFile, DeviceInfoSet, Pipe, Process, ProcessThread };

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual ObjectKind kind() const = 0;
  // Waitable objects answer these under WaitLock(): whether a wait by thread `threadId` would
  // succeed now, and what a successful wait consumes (auto-reset, mutex ownership).
  virtual bool waitable() const { return false; }
  virtual bool signalled(DWORD threadId) const {
    (void)threadId;
    return false;
  }
  virtual void acquire(DWORD threadId) { (void)threadId; }
  // Called once by CloseHandle, after the handle has left the table (release fds, wake I/O), so
  // no new lookup can reach an object that is closing.
  virtual void onClose() {}
  // SetHandleInformation's flags. Win32 keeps them per handle; here every object has one handle.
  std::atomic<DWORD> handleFlags{0};
};

// Registers the object and returns its new handle (null when the table cannot grow).
HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
// Removes the handle, then runs the object's onClose. False for an unknown handle.
bool CloseObject(HANDLE handle);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, ObjectKind kind) {
  auto object = LookupObject(handle);
  if (!object || object->kind() != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

// Next value of the process-wide counter that also names windows and device sets.
uintptr_t NextHandleValue();

// One lock and one condition for every waitable object: state changes happen under WaitLock()
// and are followed by NotifyWaiters().
std::mutex &WaitLock();
void NotifyWaiters();

// Events are also set from inside win32/ (overlapped completion).
bool SignalEvent(HANDLE event);

}  // namespace win32impl

namespace win32impl {
// The condition waiters sleep on; use with WaitLock().
std::condition_variable &WaitConditionForWaiters();
}  // namespace win32impl
