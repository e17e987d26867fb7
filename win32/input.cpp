// Key states fed by the GUI thread and read from any thread.
#include <atomic>

#include "win32/input.h"
#include "win32/input_host.h"

namespace {

constexpr int kKeyCount = 256;
std::atomic<bool> g_down[kKeyCount];

bool Known(int virtualKey) { return virtualKey >= 0 && virtualKey < kKeyCount; }

}  // namespace

void Win32SetKeyState(int virtualKey, bool down) {
  if (Known(virtualKey)) g_down[virtualKey].store(down, std::memory_order_relaxed);
}

void Win32ResetKeyState() {
  for (auto &key : g_down) key.store(false, std::memory_order_relaxed);
}

SHORT GetKeyState(int virtualKey) {
  if (!Known(virtualKey) || !g_down[virtualKey].load(std::memory_order_relaxed)) return 0;
  return static_cast<SHORT>(0x8000);
}
