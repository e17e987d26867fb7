// A window's reason for refusing the end of the session, kept with the window.
#include <cwchar>

#include "win32/kernel.h"
#include "win32/window_internal.h"

using namespace win32impl;

namespace {

// The window, when the caller's thread owns it; else null with the last error set.
std::shared_ptr<WindowObject> OwnWindow(HWND window) {
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Create and Destroy pass through this check, so only the thread that owns the window can set or
  // clear its reason. Query uses FindWindow alone and answers any thread.
  if (object->owner->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return object;
}

}  // namespace

BOOL ShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
  auto object = OwnWindow(window);
  if (!object) return FALSE;
  if (reason == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The flag and the text change together under WindowsLock, so a Query never sees the flag
  // without its text.
  std::lock_guard<std::mutex> guard(WindowsLock());
  object->shutdownBlocked = true;
  object->shutdownBlockReason = reason;
  return TRUE;
}

BOOL ShutdownBlockReasonDestroy(HWND window) {
  auto object = OwnWindow(window);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(WindowsLock());
  object->shutdownBlocked = false;
  object->shutdownBlockReason.clear();
  return TRUE;
}

BOOL ShutdownBlockReasonQuery(HWND window, LPWSTR buffer, DWORD *size) {
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(WindowsLock());
  // With no reason set, including after Destroy, the call fails with ERROR_NOT_FOUND rather than
  // returning an empty text.
  if (!object->shutdownBlocked) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // The count includes the terminating null and is in wide characters. For example, a
  // six-character reason gives 7.
  const DWORD needed = static_cast<DWORD>(object->shutdownBlockReason.size() + 1);
  // A null buffer asks only for the size. The call then succeeds, and the caller can allocate and
  // call again.
  if (buffer == nullptr) {
    *size = needed;
    return TRUE;
  }
  // A short buffer fails without writing `*size`, so the caller does not learn the needed size
  // from this path.
  if (*size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The terminating null is copied as well.
  std::wmemcpy(buffer, object->shutdownBlockReason.c_str(), needed);
  *size = needed;
  return TRUE;
}
