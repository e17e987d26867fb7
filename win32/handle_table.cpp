/*
 * Keeps every kernel object of the process in one map from handle value to shared_ptr, guarded by
 * one mutex. RegisterObject hands out a fresh counter value, and LookupObject returns a shared
 * reference that keeps the object alive even if another thread closes the handle meanwhile.
 * CloseObject takes the entry out under the lock and runs onClose after releasing it. The wait
 * lock and condition live here too, and CloseHandle and Set/GetHandleInformation turn lookup
 * failures into SetLastError codes.
 */
#include "win32/handle_table.h"

#include <atomic>
#include <unordered_map>

#include "win32/hooks.h"
#include "win32/kernel.h"

namespace win32impl {
namespace {

std::mutex &TableLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> &Table() {
  // Never destroyed: detached threads may still close handles while the process exits.
  static auto *table = new std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>();
  return *table;
}

std::condition_variable &WaitCondition() {
  static auto *condition = new std::condition_variable();
  return *condition;
}

}  // namespace

uintptr_t NextHandleValue() {
  // Multiples of 4 from 0x1000 never meet 0, -1 or 0xFEEEFEEE (not a multiple of 4).
  static std::atomic<uintptr_t> next{0x1000};
  // fetch_add returns the value before the add, so the first handle is 0x1000, the next 0x1004,
  // and so on; being atomic, it needs no table lock.
  return next.fetch_add(4);
}

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  uintptr_t value = NextHandleValue();
  std::lock_guard<std::mutex> guard(TableLock());
  Table().emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (found == Table().end()) return nullptr;
  return found->second;
}

bool CloseObject(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto found = Table().find(reinterpret_cast<uintptr_t>(handle));
    if (found == Table().end()) return false;
    // Moving the shared_ptr out keeps the object alive past the erase until onClose has run.
    object = std::move(found->second);
    Table().erase(found);
  }
  // Runs outside the table lock, so onClose can look up or register handles without deadlocking on
  // TableLock.
  object->onClose();
  return true;
}

std::mutex &WaitLock() {
  static auto *lock = new std::mutex();
  return *lock;
}

std::condition_variable &WaitConditionForWaiters() { return WaitCondition(); }

void NotifyWaiters() { WaitCondition().notify_all(); }

}  // namespace win32impl

BOOL CloseHandle(HANDLE handle) {
  if (!win32impl::CloseObject(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL SetHandleInformation(HANDLE handle, DWORD mask, DWORD flags) {
  auto object = win32impl::LookupObject(handle);
  // A device information set is no kernel handle on Win32 either.
  if (!object || object->kind() == win32impl::ObjectKind::DeviceInfoSet) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the inherit bit may be named in the mask; any other bit fails the call without changing
  // the flags.
  if ((mask & ~HANDLE_FLAG_INHERIT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD old = object->handleFlags.load();
  // Only the bits in mask change: old 0, mask and flags both HANDLE_FLAG_INHERIT gives
  // HANDLE_FLAG_INHERIT. A failed exchange reloads old, so a concurrent change is merged rather
  // than lost.
  while (!object->handleFlags.compare_exchange_weak(old, (old & ~mask) | (flags & mask))) {
  }
  return TRUE;
}

BOOL GetHandleInformation(HANDLE handle, LPDWORD flags) {
  auto object = win32impl::LookupObject(handle);
  if (!object || object->kind() == win32impl::ObjectKind::DeviceInfoSet) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (flags == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *flags = object->handleFlags.load();
  return TRUE;
}

size_t Win32OpenHandleCount() {
  std::lock_guard<std::mutex> guard(win32impl::TableLock());
  return win32impl::Table().size();
}
