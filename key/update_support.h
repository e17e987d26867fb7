// Waiting, logging and presence checks used while a key is being updated.
#pragma once
#include <cstdint>

struct KeyConnection;

// Sleeps until at least `milliseconds` have passed by GetTickCount.
void SleepMs(uint32_t milliseconds);
// Formats into a 2000-byte buffer and logs it to the list with a millisecond time stamp.
void KeyLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// 1 when COM<portNumber> belongs to an attached key, else 0.
int IsKeyPortPresent(int portNumber);
// A wait of the engine as long as it runs now: `milliseconds` itself except in tests.
uint32_t KeyScaledMs(uint32_t milliseconds);
// A reply wait as long as it runs now: shortened by tests too, but never below a second.
uint32_t KeyScaledReplyMs(uint32_t milliseconds);
// The clock of the re-enumeration budget, in whole seconds.
int64_t KeyBudgetClockSeconds();
// Waits (at most 13 s) for the key's port to go and come back; 0 when it is present at the end.
int WaitForReenumeration(KeyConnection *connection);
