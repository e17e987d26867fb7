// Watching a key's port leave and rejoin the list of attached keys while the key restarts.
#include "key/reenumeration.h"

#include <cstdlib>
#include <ctime>

#include "discovery/port_list.h"
#include "key/key_connection.h"
#include "key/sleep_ms.h"

namespace {

// Whole seconds by the calendar clock; the budget is coarse by design.
const time_t kBudgetSeconds = 13;

time_t Now() { return time(nullptr); }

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
  time_t start = Now();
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
      while (!IsKeyPortPresent(portNumber) && Now() - start < kBudgetSeconds) SleepMs(555);
    }
  } else {
    SleepMs(5000);
    do {
      SleepMs(555);
    } while (Now() - start < kBudgetSeconds);
  }
  return IsKeyPortPresent(portNumber) ? 0 : -1;
}
