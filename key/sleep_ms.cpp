#include "key/sleep_ms.h"

#include "win32/kernel.h"

void SleepMs(uint32_t milliseconds) {
  int64_t remaining = milliseconds;
  while (remaining > 0) {
    DWORD before = GetTickCount();
    Sleep(static_cast<DWORD>(remaining));
    DWORD after = GetTickCount();
    // A wrapped counter gives no usable difference: the same time is slept again.
    if (after >= before) remaining -= after - before;
  }
}
