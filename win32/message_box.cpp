// Message boxes: shown by the GUI's handler, else recorded and answered IDOK.
#include <cstdio>
#include <mutex>

#include "win32/hooks.h"
#include "win32/window.h"

namespace {
std::mutex g_lock;
Win32MessageBoxFn g_handler = nullptr;
// Filled only while no handler is set; Win32TakeMessageBoxRecords hands the records over and
// leaves the list empty.
std::vector<Win32MessageBoxRecord> g_records;
}  // namespace

void Win32SetMessageBoxHandler(Win32MessageBoxFn handler) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_handler = handler;
}

std::vector<Win32MessageBoxRecord> Win32TakeMessageBoxRecords() {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Win32MessageBoxRecord> taken;
  taken.swap(g_records);
  return taken;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  Win32MessageBoxFn handler;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    handler = g_handler;
    // A null text or caption is recorded as an empty string.
    if (handler == nullptr) g_records.push_back({text ? text : "", caption ? caption : "", type});
  }
  // The handler is called after the lock is released, so it can block on a modal box and other
  // threads can still show boxes; its result is the answer.
  if (handler != nullptr) return handler(owner, text, caption, type);
  std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}
