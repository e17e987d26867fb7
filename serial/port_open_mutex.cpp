#include "serial/port_open_mutex.h"

HANDLE PortOpenMutex() {
  // A function-local static, so it never depends on the order of static construction.
  static HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  return mutex;
}

PortOpenLock::PortOpenLock() : m_locked(false) {
  HANDLE mutex = PortOpenMutex();
  if (mutex && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) m_locked = true;
}

PortOpenLock::~PortOpenLock() {
  if (m_locked) ReleaseMutex(PortOpenMutex());
}
