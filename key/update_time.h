// The engine's waits as long as they run now: as written in the program, shortened in tests
// (key/update_test_seams.h).
#pragma once
#include <cstdint>

// `milliseconds` itself except in tests.
uint32_t KeyScaledMs(uint32_t milliseconds);
// A reply wait: shortened by tests too, but never below a second.
uint32_t KeyScaledReplyMs(uint32_t milliseconds);
// The clock of the re-enumeration budget, in whole seconds.
int64_t KeyBudgetClockSeconds();
