// PortOpenMutex serialises every CSerial::Open in the process.
#pragma once
#include "win32/kernel.h"

// The process-wide unnamed mutex, created on first use (not initially owned).
HANDLE PortOpenMutex();

// Holds PortOpenMutex for the lifetime of the object.
class PortOpenLock {
 public:
  PortOpenLock();
  ~PortOpenLock();
  PortOpenLock(const PortOpenLock &) = delete;
  PortOpenLock &operator=(const PortOpenLock &) = delete;

 private:
  bool m_locked;
};
