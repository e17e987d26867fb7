// Pauses of the update sequence.
#pragma once
#include <cstdint>

// Sleeps until at least `milliseconds` have passed by GetTickCount.
void SleepMs(uint32_t milliseconds);
