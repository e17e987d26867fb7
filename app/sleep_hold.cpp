/*
 * Asks the system to stay up while an update runs, and says once in the list and the file when it
 * refuses.
 */
#include "app/sleep_hold.h"

#include "app/product_texts.h"
#include "language/catalogue.h"
#include "logging/logger.h"
#include "win32/extensions.h"
#include "win32/kernel.h"

namespace {

constexpr const char *kNotHeldText =
    N_("Sleep could not be held off during this update: keep the computer awake until it ends");

}  // namespace

void HoldOffSleep() {
  Win32SetExecutionStateReason(PRODUCT_NAME, UPDATE_HOLD_REASON_TEXT);
  // The reason is set before the request so the hold carries it; a zero return means the request
  // failed.
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) return;
  LogText(LOG_TO_LIST | LOG_TIME, kNotHeldText);
  LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, kNotHeldText);
}

void ReleaseSleepHold() { SetThreadExecutionState(ES_CONTINUOUS); }
