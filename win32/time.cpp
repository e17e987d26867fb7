// Sleep, the tick counter and the local clock.
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "win32/hooks.h"
#include "win32/kernel.h"

namespace {
// Guards g_hasTimeOverride and g_timeOverride, which Win32SetLocalTimeOverride writes and
// GetLocalTime reads.
std::mutex g_timeOverrideLock;
bool g_hasTimeOverride = false;
SYSTEMTIME g_timeOverride{};
// Added to every GetTickCount result; the DWORD sum wraps modulo 2^32.
std::atomic<DWORD> g_tickOffset{0};
}  // namespace

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // INFINITE sleeps forever in 24-hour steps; the call never returns.
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

unsigned long long GetTickCount64() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // steady_clock's epoch is unspecified, so this value only serves to measure intervals.
  return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The 64-bit count is cut to 32 bits and then offset. For example, 0x100000005 with offset 10
// gives 15.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()) + g_tickOffset.load(); }

void Win32SetTickCountOffset(DWORD offset) { g_tickOffset.store(offset); }

void Win32SetLocalTimeOverride(const SYSTEMTIME *time) {
  std::lock_guard<std::mutex> guard(g_timeOverrideLock);
  // A null pointer clears the override; otherwise the record is copied.
  g_hasTimeOverride = time != nullptr;
  if (time != nullptr) g_timeOverride = *time;
}

void GetLocalTime(SYSTEMTIME *time) {
  if (time == nullptr) return;
  {
    std::lock_guard<std::mutex> guard(g_timeOverrideLock);
    if (g_hasTimeOverride) {
      *time = g_timeOverride;
      return;
    }
  }
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder of the epoch milliseconds by 1000 is the sub-second part of the current time.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // std::tm counts years from 1900 and months from 0, hence the additions. tm_wday already counts
  // Sunday as 0, as wDayOfWeek does.
  time->wYear = static_cast<WORD>(local.tm_year + 1900);
  time->wMonth = static_cast<WORD>(local.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  time->wDay = static_cast<WORD>(local.tm_mday);
  time->wHour = static_cast<WORD>(local.tm_hour);
  time->wMinute = static_cast<WORD>(local.tm_min);
  time->wSecond = static_cast<WORD>(local.tm_sec);
  time->wMilliseconds = static_cast<WORD>(millis);
}
