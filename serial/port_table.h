// The process-wide table of serial port slots and the two locks of the serial transport.
// PortTableLock is always taken before PortOpenMutex, never the other way round.
#pragma once
#include "framework/sync.h"
#include "serial/serial_port.h"
#include "win32/kernel.h"

#define PORT_TABLE_SIZE 200
#define PORT_WRITE_TIMEOUT_MS 3000u

extern CSerial PortTable[PORT_TABLE_SIZE];
extern CRITICAL_SECTION PortTableLock;
// Held by CSerial::Open, so two opens never overlap.
extern CMutex PortOpenMutex;

// Initialises PortTableLock once; every entry point calls it, so a missing start-up call
// cannot leave the lock uninitialised.
void EnsurePortTableLock();

class PortTableGuard {
 public:
  PortTableGuard() {
    EnsurePortTableLock();
    EnterCriticalSection(&PortTableLock);
  }
  ~PortTableGuard() { LeaveCriticalSection(&PortTableLock); }
  PortTableGuard(const PortTableGuard &) = delete;
  PortTableGuard &operator=(const PortTableGuard &) = delete;
};

// The slot holding this open device handle, or null (searched without the lock).
CSerial *FindPortSlot(HANDLE port);
