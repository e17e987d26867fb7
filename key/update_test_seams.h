// Test seam of the update engine.
#pragma once
#include <cstdint>

// Runs every wait of the engine (reply waits, the update's pauses, the re-enumeration budget)
// at 1/divisor of its length, so tests can walk many slow paths; a reply wait keeps a second
// at least. 1, the program's value, leaves them as they are. Not for use while an update runs.
void KeySetTimeDivisor(uint32_t divisor);
