// The framework's synchronisation classes over the kernel's mutex.
#pragma once
#include "win32/types.h"

class CSyncObject {
 public:
  CSyncObject() = default;
  CSyncObject(const CSyncObject &) = delete;
  CSyncObject &operator=(const CSyncObject &) = delete;
  virtual ~CSyncObject();
  // TRUE once owned; FALSE on time-out or failure.
  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;
  HANDLE m_hObject = nullptr;
};

class CMutex : public CSyncObject {
 public:
  explicit CMutex(BOOL initiallyOwn = FALSE, LPCSTR name = nullptr, LPSECURITY_ATTRIBUTES attributes = nullptr);
  BOOL Unlock() override;
};

// Holds the object for one scope; the destructor gives up what it holds.
class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject *object, BOOL initialLock = FALSE);
  CSingleLock(const CSingleLock &) = delete;
  CSingleLock &operator=(const CSingleLock &) = delete;
  ~CSingleLock();
  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_bAcquired; }

 private:
  CSyncObject *m_pObject;
  BOOL m_bAcquired = FALSE;
};
