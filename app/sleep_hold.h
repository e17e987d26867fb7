// An update run holds the computer up: no sleep, no suspend when the lid closes and no shutdown
// while the key is being written (a write cut short leaves the key in its bootloader).
#pragma once
#include "language/catalogue.h"

// Why, where the system lists what holds it up (logind's inhibitors; the window gives Windows'
// shutdown screen the same words).
#define UPDATE_HOLD_REASON_TEXT N_("Updating the key's firmware: keep it plugged in")

// For the calling thread, from now until ReleaseSleepHold or the thread's end. A system that
// cannot be asked (no logind, a bus that errs or hangs: at most a second) leaves the run going
// on, and the list and the log file say so once.
void HoldOffSleep();
// Nothing when nothing is held.
void ReleaseSleepHold();
