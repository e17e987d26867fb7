// The process-wide table of serial port slots and its locks.
#include "serial/port_table.h"
#include <mutex>

CSerial PortTable[PORT_TABLE_SIZE];
CRITICAL_SECTION PortTableLock;
CMutex PortOpenMutex;

namespace {

std::once_flag g_portTableLockOnce;

}  // namespace

void EnsurePortTableLock() {
  std::call_once(g_portTableLockOnce, [] { InitializeCriticalSection(&PortTableLock); });
}

CSerial *FindPortSlot(HANDLE port) {
  if (port == 0 || port == INVALID_HANDLE_VALUE) return nullptr;
  for (CSerial &slot : PortTable) {
    if (slot.PortHandle() == port) return &slot;
  }
  return nullptr;
}
