// Watching a key's port leave and rejoin the list of attached keys while the key restarts.
#include "key/reenumeration.h"

#include <cstdlib>

#include "discovery/key_selection.h"
#include "discovery/port_list.h"
#include "key/key_connection.h"
#include "key/sleep_ms.h"
#include "key/update_time.h"

namespace {

// Whole seconds by the calendar clock; the budget is coarse by design.
const int64_t kBudgetSeconds = 13;

int64_t Now() { return KeyBudgetClockSeconds(); }

// Present on its port, or (a key the user chose, so the only one counted) back on another one,
// which the connection then follows.
int IsConnectionKeyPresent(KeyConnection *connection) {
  PortList *list = PortListCreate();
  if (!list) return 0;
  EnumeratePorts(list);
  int present = PortListIsKeyPort(list, connection->portNumber) ? 1 : 0;
  if (!present && KeySelectionActive() && PortListCountKeys(list) == 1) {
    connection->portNumber = PortListLowestKeyPort(list);
    present = connection->portNumber > 0 ? 1 : 0;
  }
  free(list);
  return present;
}

}  // namespace

int WaitForReenumeration(KeyConnection *connection) {
  if (!connection) return -1;
  int64_t start = Now();
  if (connection->options & KEY_OPT_POLL_REENUM) {
    bool seenAbsent = false;
    while (Now() - start < kBudgetSeconds) {
      int present = IsConnectionKeyPresent(connection);
      SleepMs(1);
      if (!present) {
        seenAbsent = true;
        break;
      }
    }
    if (seenAbsent) {
      while (!IsConnectionKeyPresent(connection) && Now() - start < kBudgetSeconds) SleepMs(KeyScaledMs(555));
    }
  } else {
    SleepMs(KeyScaledMs(5000));
    do {
      SleepMs(KeyScaledMs(555));
    } while (Now() - start < kBudgetSeconds);
  }
  return IsConnectionKeyPresent(connection) ? 0 : -1;
}
