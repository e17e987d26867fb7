/*
 * Wraps a kernel mutex handle: CSyncObject owns and closes it, CMutex creates it, and CSingleLock
 * pairs a wait with a release for one scope, remembering whether it holds the object.
 */
#include "framework/sync.h"

#include "win32/kernel.h"

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  return m_hObject != nullptr && WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0;
}

CMutex::CMutex(BOOL initiallyOwn, LPCSTR name, LPSECURITY_ATTRIBUTES attributes) {
  m_hObject = CreateMutexA(attributes, initiallyOwn, name);
}

BOOL CMutex::Unlock() { return m_hObject != nullptr && ReleaseMutex(m_hObject); }

CSingleLock::CSingleLock(CSyncObject *object, BOOL initialLock) : m_pObject(object) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  if (m_pObject == nullptr) return FALSE;
  // A second Lock does not wait again.
  if (m_bAcquired) return TRUE;
  m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  // Nothing held counts as a successful release.
  if (m_pObject == nullptr || !m_bAcquired) return TRUE;
  // A failed release leaves the lock still marked as held.
  m_bAcquired = !m_pObject->Unlock();
  return !m_bAcquired;
}
