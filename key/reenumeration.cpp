// Watching a key's port leave and rejoin the list of attached keys while the key restarts.
#include "key/reenumeration.h"

#include <cstdlib>

#include "discovery/port_list.h"
#include "key/key_connection.h"
#include "key/sleep_ms.h"
#include "key/update_time.h"

namespace {

// Whole seconds by the calendar clock; the budget is coarse by design.
const int64_t kBudgetSeconds = 13;

int64_t Now() { return KeyBudgetClockSeconds(); }

}  // namespace

int IsKeyPortPresent(int portNumber) {
  PortList *list = PortListCreate();
  if (!list) return 0;
  EnumeratePorts(list);
  int present = PortListIsKeyPort(list, portNumber) ? 1 : 0;
  free(list);
  return present;
}

int WaitForReenumeration(KeyConnection *connection) {
  if (!connection) return -1;
  int portNumber = connection->portNumber;
  int64_t start = Now();
  if (connection->options & KEY_OPT_POLL_REENUM) {
    bool seenAbsent = false;
    while (Now() - start < kBudgetSeconds) {
      int present = IsKeyPortPresent(portNumber);
      SleepMs(1);
      if (!present) {
        seenAbsent = true;
        break;
      }
    }
    if (seenAbsent) {
      while (!IsKeyPortPresent(portNumber) && Now() - start < kBudgetSeconds) SleepMs(KeyScaledMs(555));
    }
  } else {
    SleepMs(KeyScaledMs(5000));
    do {
      SleepMs(KeyScaledMs(555));
    } while (Now() - start < kBudgetSeconds);
  }
  return IsKeyPortPresent(portNumber) ? 0 : -1;
}
