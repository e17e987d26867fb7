// One serial device opened for overlapped I/O, plus the bookkeeping of its receive thread.
// Objects exist only as the slots of the port table; callers use the port interface instead.
#pragma once
#include <atomic>
#include "serial/port_interface.h"
#include "win32/comm.h"
#include "win32/kernel.h"

class CSerial {
 public:
  CSerial();
  virtual ~CSerial();
  CSerial(const CSerial &) = delete;
  CSerial &operator=(const CSerial &) = delete;

  // Virtual slots 1 to 18, in this order (the destructor is slot 0).
  virtual LONG SetFlowControl(int mode);
  virtual LONG Open(const char *deviceName, bool overlapped);
  virtual LONG Close();
  virtual LONG Configure(DWORD baudRate, BYTE dataBits, int parity, BYTE stopBits);
  virtual LONG SetEventCharacter(BYTE character, bool addRxFlag);
  virtual LONG SetEventMask(DWORD mask);
  virtual LONG WaitForEvent(LPOVERLAPPED overlapped, DWORD timeoutMs);
  virtual LONG SetReadTimeoutMode(int mode);
  virtual LONG GetBaudRate();
  virtual int GetDataBits();
  virtual int GetParity();
  virtual int GetStopBits();
  virtual int GetFlowControl();
  virtual DWORD GetEventMask();
  virtual BYTE GetEventCharacter();
  virtual LONG WriteString(const char *text, DWORD *bytesWritten, DWORD timeoutMs);
  virtual LONG Write(const void *data, DWORD length, DWORD *bytesWritten, DWORD timeoutMs);
  virtual LONG Read(void *buffer, DWORD length, DWORD *bytesRead, LPOVERLAPPED overlapped, DWORD timeoutMs);

  // m_hPort is read without a lock by WritePort's search and by the receive thread while
  // another thread may close it, so every access goes through these.
  HANDLE PortHandle() const { return std::atomic_ref<HANDLE>(const_cast<HANDLE &>(m_hPort)).load(); }
  void SetPortHandle(HANDLE port) { std::atomic_ref<HANDLE>(m_hPort).store(port); }
  bool IsOpen() const;
  // Sets m_hPort to 0 and closes what it held; the caller holds PortTableLock where required.
  void CloseDeviceHandle();
  bool StopRequested() const { return std::atomic_ref<LONG>(const_cast<LONG &>(m_stopRequested)).load() != 0; }
  void SetStopRequested(LONG value) { std::atomic_ref<LONG>(m_stopRequested).store(value); }

  HANDLE m_hPort;
  PortReceiver m_receiver;
  HWND m_notifyWindow;
  HANDLE m_hStopEvent;
  HANDLE m_hDoneEvent;
  HANDLE m_hThread;
  DWORD m_threadId;
  LONG m_stopRequested;
  uintptr_t m_userData;  // pointer-sized: the key layer passes its record here
  LONG m_lastError;
  LONG m_lastWriteError;
  HANDLE m_hOverlappedEvent;
  OVERLAPPED m_writeOverlapped;
  OVERLAPPED m_readOverlapped;
  DWORD m_eventsSeen;
  DWORD m_eventMask;

 private:
  // Common start of the operations that need an open port: false (m_lastError = 6) when closed.
  bool BeginOperation();
  LONG FailWithLastError();
  bool ReadState(DCB *dcb);
  // BeginOperation and ReadState for the getters; m_lastError tells why on false.
  bool ReadStateOfOpenPort(DCB *dcb);
};
