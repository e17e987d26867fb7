// Events, mutexes, waits, critical sections and interlocked operations.
#include <chrono>
#include <mutex>
#include <vector>

#include "win32/handle_table.h"
#include "win32/kernel.h"

namespace win32impl {
namespace {

// The event is signalled while `state` is true. An auto-reset event clears itself in `acquire`, so
// each SetEvent lets one waiter through. A manual-reset event stays set until ResetEvent.
class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : manualReset(manual), state(initial) {}
  ObjectKind kind() const override { return ObjectKind::Event; }
  bool waitable() const override { return true; }
  bool signalled(DWORD) const override { return state; }
  void acquire(DWORD) override {
    if (!manualReset) state = false;
  }
  const bool manualReset;
  bool state;  // guarded by WaitLock()
};

// The mutex is recursive. It counts as signalled when it is free (owner 0) or already held by the
// caller. Each `acquire` adds one to `count`.
class MutexObject : public KernelObject {
 public:
  ObjectKind kind() const override { return ObjectKind::Mutex; }
  bool waitable() const override { return true; }
  bool signalled(DWORD threadId) const override { return owner == 0 || owner == threadId; }
  void acquire(DWORD threadId) override {
    owner = threadId;
    ++count;
  }
  DWORD owner = 0;  // guarded by WaitLock()
  unsigned count = 0;
};

// The state changes under WaitLock. Waiters are woken only when the event becomes set, because a
// reset can release nobody.
bool SetEventState(HANDLE event, bool state) {
  auto object = LookupAs<EventObject>(event, ObjectKind::Event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    object->state = state;
  }
  // Notification happens after the lock is released, so woken waiters can take WaitLock at once.
  if (state) NotifyWaiters();
  return true;
}

}  // namespace

bool SignalEvent(HANDLE event) { return SetEventState(event, true); }

}  // namespace win32impl

using namespace win32impl;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  HANDLE handle = RegisterObject(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, true) ? TRUE : FALSE; }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, false) ? TRUE : FALSE; }

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR) {
  auto object = std::make_shared<MutexObject>();
  // Taking ownership before registering means no other thread can see the mutex yet. `count`
  // starts at 1.
  if (initialOwner) object->acquire(GetCurrentThreadId());
  HANDLE handle = RegisterObject(object);
  if (handle == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return handle;
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = LookupAs<MutexObject>(mutex, ObjectKind::Mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> guard(WaitLock());
    // Releasing a mutex the caller does not hold fails, and the count is left unchanged.
    if (object->owner != GetCurrentThreadId() || object->count == 0) {
      SetLastError(288);  // ERROR_NOT_OWNER
      return FALSE;
    }
    // Only the last release frees the mutex. For example, initial ownership plus two waits gives
    // count 3, which needs three ReleaseMutex calls.
    if (--object->count == 0) object->owner = 0;
  }
  // Every waiter rechecks its own objects, because one condition serves all waits.
  NotifyWaiters();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    // Every handle is checked before anything is waited on. The shared pointers keep the objects
    // alive through the wait.
    auto object = LookupObject(handles[i]);
    if (!object || !object->waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  const DWORD self = GetCurrentThreadId();
  // The deadline is fixed once, so wakeups that find nothing signalled do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(WaitLock());
  for (;;) {
    // Under waitAll, nothing is taken until all the objects are signalled together. They are then
    // all acquired under the same lock, so no object is taken alone.
    if (waitAll) {
      bool all = true;
      for (auto &object : objects) all = all && object->signalled(self);
      if (all) {
        for (auto &object : objects) object->acquire(self);
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest index wins. If handles 0 and 2 are both signalled, the result is WAIT_OBJECT_0
      // and only handle 0 is acquired.
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->signalled(self)) {
          objects[i]->acquire(self);
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    // A zero timeout looks once and returns.
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      WaitConditionForWaiters().wait(lock);
    } else if (WaitConditionForWaiters().wait_until(lock, deadline) == std::cv_status::timeout) {
      // The loop looks once more with a zero timeout, so an object signalled at the deadline is
      // still taken.
      milliseconds = 0;  // one last look at the objects, then time out
    }
  }
}

// Critical sections are recursive, as on Win32.
void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  // The mutex is allocated here and freed by DeleteCriticalSection. A section with a null `impl`
  // makes the other calls do nothing or return FALSE.
  if (section != nullptr) section->impl = new std::recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  // The same thread may enter again, and it must leave as many times as it entered.
  if (section != nullptr && section->impl != nullptr) static_cast<std::recursive_mutex *>(section->impl)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (section == nullptr || section->impl == nullptr) return FALSE;
  return static_cast<std::recursive_mutex *>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (section != nullptr && section->impl != nullptr) static_cast<std::recursive_mutex *>(section->impl)->unlock();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  if (section == nullptr) return;
  delete static_cast<std::recursive_mutex *>(section->impl);
  // With `impl` cleared, later Enter or Leave calls on this section do nothing.
  section->impl = nullptr;
}

// Or, And and Exchange return the value before the change. Increment and Decrement return the
// value after it.
LONG InterlockedOr(LONG volatile *target, LONG value) { return __atomic_fetch_or(target, value, __ATOMIC_SEQ_CST); }
LONG InterlockedAnd(LONG volatile *target, LONG value) { return __atomic_fetch_and(target, value, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile *target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedIncrement(LONG volatile *target) { return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile *target) { return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile *target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into `comparand`. On a match `comparand`
  // already equals it. Either way the initial value is returned.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
