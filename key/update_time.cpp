// The engine's waits, shortened only by tests (key/update_test_seams.h).
#include <atomic>
#include <ctime>

#include "key/update_test_seams.h"
#include "key/update_time.h"
#include "win32/kernel.h"

namespace {
std::atomic<uint32_t> s_divisor{1};
}  // namespace

void KeySetTimeDivisor(uint32_t divisor) { s_divisor.store(divisor == 0 ? 1 : divisor); }

uint32_t KeyScaledMs(uint32_t milliseconds) {
  uint32_t divisor = s_divisor.load();
  if (divisor == 1 || milliseconds == 0) return milliseconds;
  uint32_t scaled = milliseconds / divisor;
  return scaled == 0 ? 1 : scaled;
}

uint32_t KeyScaledReplyMs(uint32_t milliseconds) {
  // A shortened reply wait keeps a second at least: a loaded machine may take that long to pass
  // a line through the pseudo-terminal and the threads at both ends.
  const uint32_t kShortestMs = 1000;
  uint32_t scaled = KeyScaledMs(milliseconds);
  uint32_t floor = milliseconds < kShortestMs ? milliseconds : kShortestMs;
  return scaled < floor ? floor : scaled;
}

int64_t KeyBudgetClockSeconds() {
  uint32_t divisor = s_divisor.load();
  // Whole seconds of the calendar clock, as the budget is defined; a test's shortened budget
  // counts whole shortened seconds on the monotonic clock.
  if (divisor == 1) return static_cast<int64_t>(time(nullptr));
  return static_cast<int64_t>(GetTickCount64() * divisor / 1000);
}
