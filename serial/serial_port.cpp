/*
 * Implements each slot's operations on top of the Win32 communications API. Most operations start
 * with BeginOperation, which clears m_lastError or sets ERROR_INVALID_HANDLE on a closed slot.
 * Settings are changed by reading the DCB with GetCommState, editing some fields and writing it
 * back, so untouched settings keep the driver's values. Open takes PortOpenMutex, stores the
 * handle and applies the start-up event mask and time-outs. Close stops the receive thread through
 * m_stopRequested and m_hStopEvent, waits for m_hDoneEvent, then releases the device handle and
 * the slot's events. Write and Read use overlapped records with a time-out and cancel the I/O when
 * it expires.
 */
#include "serial/serial_port.h"
#include <cstring>
#include "serial/port_table.h"
#include "win32/extensions.h"

// Both sizes are written into DCBlength and COMMCONFIG.dwSize below, so the build stops if the
// headers give these structures another layout.
static_assert(sizeof(DCB) == 28, "DCBlength must stay 28");
static_assert(sizeof(COMMCONFIG) == 52, "COMMCONFIG size must stay 52");

namespace {
// Set by Open as soon as the handle is stored; SetEventCharacter may later add EV_RXFLAG to it.
constexpr DWORD kOpenEventMask = EV_RXCHAR | EV_BREAK | EV_ERR;  // 0x00C1
// Close sleeps kCloseGraceMs after signalling the stop, then waits at most kThreadStopWaitMs for
// the done event before terminating the thread.
constexpr DWORD kCloseGraceMs = 125;
constexpr DWORD kThreadStopWaitMs = 2550;
}  // namespace

// Every handle starts at 0, which IsOpen, Close and the clean-up loops treat as nothing held; the
// zeroed OVERLAPPED records have an hEvent of 0 as well.
CSerial::CSerial()
    : m_hPort(0),
      m_receiver(nullptr),
      m_notifyWindow(nullptr),
      m_hStopEvent(0),
      m_hDoneEvent(0),
      m_hThread(0),
      m_threadId(0),
      m_stopRequested(0),
      m_userData(0),
      m_lastError(0),
      m_lastWriteError(0),
      m_hOverlappedEvent(0),
      m_writeOverlapped{},
      m_readOverlapped{},
      m_eventsSeen(0),
      m_eventMask(0) {}

CSerial::~CSerial() {
  if (IsOpen()) Close();
}

// Both 0 and INVALID_HANDLE_VALUE count as closed.
bool CSerial::IsOpen() const {
  HANDLE port = PortHandle();
  return port != 0 && port != INVALID_HANDLE_VALUE;
}

void CSerial::CloseDeviceHandle() {
  // The exchange makes sure only one of several closing threads closes the handle.
  HANDLE port = std::atomic_ref<HANDLE>(m_hPort).exchange(0);
  // A slot already at 0 or INVALID_HANDLE_VALUE closes nothing, so a second call does no harm.
  if (port != 0 && port != INVALID_HANDLE_VALUE) CloseHandle(port);
}

bool CSerial::BeginOperation() {
  if (!IsOpen()) {
    m_lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  m_lastError = 0;
  return true;
}

LONG CSerial::FailWithLastError() {
  // Taken right after the failing call, before anything else can overwrite the thread's error
  // code; returning it lets callers fail in one statement.
  m_lastError = static_cast<LONG>(GetLastError());
  return m_lastError;
}

bool CSerial::ReadState(DCB *dcb) {
  // Zeroed so fields the driver leaves alone are not stack leftovers; GetCommState expects
  // DCBlength to be set.
  std::memset(dcb, 0, sizeof *dcb);
  dcb->DCBlength = sizeof(DCB);
  return GetCommState(PortHandle(), dcb) != FALSE;
}

bool CSerial::ReadStateOfOpenPort(DCB *dcb) {
  if (!BeginOperation()) return false;
  if (ReadState(dcb)) return true;
  FailWithLastError();
  return false;
}

LONG CSerial::SetFlowControl(int mode) {
  if (!BeginOperation()) return m_lastError;
  // Any mode from FLOW_NONE to FLOW_OFF passes; others give E_INVALIDARG without touching the
  // port.
  if (mode < FLOW_NONE || mode > FLOW_OFF) {
    m_lastError = E_INVALIDARG;
    return m_lastError;
  }
  DCB dcb;
  if (!ReadState(&dcb)) return FailWithLastError();
  // Example: FLOW_RTS_CTS gives CTS output flow, RTS handshake and DTR raised; FLOW_OFF disables
  // DTR and RTS with no flow control; FLOW_NONE keeps both raised without handshake.
  dcb.fOutxCtsFlow = mode == FLOW_RTS_CTS ? 1 : 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = mode == FLOW_OFF ? DTR_CONTROL_DISABLE : DTR_CONTROL_ENABLE;
  dcb.fOutX = mode == FLOW_XON_XOFF ? 1 : 0;
  dcb.fInX = mode == FLOW_XON_XOFF ? 1 : 0;
  if (mode == FLOW_RTS_CTS)
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  else if (mode == FLOW_OFF)
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
  else
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(PortHandle(), &dcb)) return FailWithLastError();
  return m_lastError;
}

LONG CSerial::Open(const char *deviceName, bool overlapped) {
  // Held for the whole call, so the IsOpen check and SetPortHandle of two concurrent opens cannot
  // interleave.
  CSingleLock lock(&PortOpenMutex, TRUE);
  if (IsOpen()) {
    m_lastError = ERROR_ALREADY_INITIALIZED;
    return m_lastError;
  }
  m_lastError = 0;
  if (!deviceName) {
    m_lastError = ERROR_INVALID_PARAMETER;
    return m_lastError;
  }
  HANDLE port = Win32OpenPort(deviceName, overlapped ? FILE_FLAG_OVERLAPPED : 0);
  // Either failure value is stored as 0, so IsOpen stays false.
  if (port == INVALID_HANDLE_VALUE || port == 0) {
    SetPortHandle(0);
    return FailWithLastError();
  }
  SetPortHandle(port);

  // Both calls go through BeginOperation, so they must follow SetPortHandle; each resets
  // m_lastError, so Open returns only the outcome of SetReadTimeoutMode.
  SetEventMask(kOpenEventMask);
  SetReadTimeoutMode(0);

  COMMCONFIG config;
  std::memset(&config, 0, sizeof config);
  config.dwSize = sizeof(COMMCONFIG);
  config.wVersion = 1;
  DWORD size = sizeof(COMMCONFIG);
  // The default configuration is applied only when it can be read; neither call changes
  // m_lastError.
  if (GetDefaultCommConfigA(deviceName, &config, &size)) SetCommConfig(port, &config, size);
  return m_lastError;
}

LONG CSerial::Close() {
  if (!IsOpen()) return ERROR_INVALID_HANDLE;
  m_lastError = 0;
  // The receive thread checks the flag on each loop turn; the event wakes it while it is blocked
  // waiting on a read.
  SetStopRequested(1);
  if (m_hStopEvent) SetEvent(m_hStopEvent);
  Sleep(kCloseGraceMs);
  // With no done event the wait counts as failed, so a thread still present is terminated below.
  DWORD wait = m_hDoneEvent ? WaitForSingleObject(m_hDoneEvent, kThreadStopWaitMs) : WAIT_FAILED;
  if (m_hThread) {
    DWORD exitCode = 0;
    if (!GetExitCodeThread(m_hThread, &exitCode)) exitCode = 0;
    // A thread that did not signal done in time is terminated with the exit code it currently
    // reports.
    if (wait != WAIT_OBJECT_0) TerminateThread(m_hThread, exitCode);
    CloseHandle(m_hThread);
    m_hThread = 0;
  }
  // Closed only after the thread has ended or been terminated, because the receive thread reads
  // from this handle until then.
  CloseDeviceHandle();
  m_lastError = static_cast<LONG>(GetLastError());
  // Each closed event is set to 0, so a repeated Close never closes it twice.
  for (HANDLE *event : {&m_hStopEvent, &m_hDoneEvent}) {
    if (*event) {
      ResetEvent(*event);
      CloseHandle(*event);
      *event = 0;
    }
  }
  for (OVERLAPPED *record : {&m_writeOverlapped, &m_readOverlapped}) {
    if (record->hEvent) {
      CloseHandle(record->hEvent);
      record->hEvent = 0;
    }
  }
  return m_lastError;
}

LONG CSerial::Configure(DWORD baudRate, BYTE dataBits, int parity, BYTE stopBits) {
  if (!BeginOperation()) return m_lastError;
  DCB dcb;
  if (!ReadState(&dcb)) return FailWithLastError();
  dcb.BaudRate = baudRate;
  dcb.ByteSize = dataBits;
  // Only the low byte is stored; any nonzero parity also turns on parity checking, and 0 turns it
  // off.
  dcb.Parity = static_cast<BYTE>(parity & 0xFF);
  dcb.StopBits = stopBits;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  // Software flow is switched off here, so a FLOW_XON_XOFF set earlier by SetFlowControl is
  // cleared by Configure.
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fParity = parity != 0 ? 1 : 0;
  if (!SetCommState(PortHandle(), &dcb)) return FailWithLastError();
  return m_lastError;
}

LONG CSerial::SetEventCharacter(BYTE character, bool addRxFlag) {
  if (!BeginOperation()) return m_lastError;
  DCB dcb;
  if (!ReadState(&dcb)) return FailWithLastError();
  dcb.EvtChar = static_cast<char>(character);
  // The mask is widened before SetCommState and stays widened if that call fails.
  if (addRxFlag) SetEventMask(GetEventMask() | EV_RXFLAG);
  // Cleared again because SetEventMask may have left an error there; only the SetCommState outcome
  // is returned.
  m_lastError = 0;
  if (!SetCommState(PortHandle(), &dcb)) return FailWithLastError();
  return m_lastError;
}

LONG CSerial::SetEventMask(DWORD mask) {
  if (!BeginOperation()) return m_lastError;
  if (!SetCommMask(PortHandle(), mask)) return FailWithLastError();
  // Remembered only after the driver accepted it, so GetEventMask reports the mask in force.
  m_eventMask = mask;
  return m_lastError;
}

LONG CSerial::WaitForEvent(LPOVERLAPPED overlapped, DWORD timeoutMs) {
  if (!BeginOperation()) return m_lastError;
  HANDLE port = PortHandle();
  // Without m_hOverlappedEvent only a blocking, untimed wait is allowed; the events that fired
  // land in m_eventsSeen.
  if (!m_hOverlappedEvent) {
    if (overlapped || timeoutMs != INFINITE) {
      m_lastError = ERROR_INVALID_FUNCTION;
      return m_lastError;
    }
    if (!WaitCommEvent(port, &m_eventsSeen, nullptr)) return FailWithLastError();
    return m_lastError;
  }
  OVERLAPPED local{};
  local.hEvent = m_hOverlappedEvent;
  OVERLAPPED *record = overlapped ? overlapped : &local;
  if (WaitCommEvent(port, &m_eventsSeen, record)) {
    // An immediate completion still signals the event, so a caller waiting on it sees the same
    // signal as for a pending wait.
    if (record->hEvent) SetEvent(record->hEvent);
    return m_lastError;
  }
  DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) {
    m_lastError = static_cast<LONG>(error);
    return m_lastError;
  }
  // With the caller's own record the wait stays pending and the caller collects it.
  if (record == overlapped) return m_lastError;
  DWORD wait = WaitForSingleObject(local.hEvent, timeoutMs);
  if (wait == WAIT_OBJECT_0) return m_lastError;
  if (wait == WAIT_TIMEOUT) {
    CancelIo(port);
    m_lastError = ERROR_TIMEOUT;
    return m_lastError;
  }
  return FailWithLastError();
}

LONG CSerial::SetReadTimeoutMode(int mode) {
  if (!BeginOperation()) return m_lastError;
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(PortHandle(), &timeouts)) return FailWithLastError();
  // Mode 0 also clears the write time-outs, mode 1 keeps them, and any other mode gives
  // E_INVALIDARG without changing the port.
  if (mode == 0) {
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
  } else if (mode != 1) {
    m_lastError = E_INVALIDARG;
    return m_lastError;
  }
  // No read time-outs: a read completes only once every requested byte has arrived.
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  if (!SetCommTimeouts(PortHandle(), &timeouts)) return FailWithLastError();
  return m_lastError;
}

LONG CSerial::GetBaudRate() {
  DCB dcb;
  if (!ReadStateOfOpenPort(&dcb)) return -1;
  return static_cast<LONG>(dcb.BaudRate);
}

int CSerial::GetDataBits() {
  DCB dcb;
  if (!ReadStateOfOpenPort(&dcb)) return -1;
  return dcb.ByteSize;
}

int CSerial::GetParity() {
  DCB dcb;
  if (!ReadStateOfOpenPort(&dcb)) return -1;
  // A parity value with checking disabled reads as 0, matching Configure, which disables checking
  // only for parity 0.
  return dcb.fParity ? dcb.Parity : 0;
}

int CSerial::GetStopBits() {
  DCB dcb;
  if (!ReadStateOfOpenPort(&dcb)) return -1;
  return dcb.StopBits;
}

int CSerial::GetFlowControl() {
  DCB dcb;
  if (!ReadStateOfOpenPort(&dcb)) return -1;
  // FLOW_RTS_CTS is reported only when DTR and RTS are both in handshake mode; anything matching
  // neither test, FLOW_OFF included, reads as FLOW_NONE.
  if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE && dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) return FLOW_RTS_CTS;
  if (dcb.fOutX && dcb.fInX) return FLOW_XON_XOFF;
  return FLOW_NONE;
}

DWORD CSerial::GetEventMask() {
  // A closed slot also gives 0, which is a valid mask; m_lastError tells the two apart.
  if (!BeginOperation()) return 0;
  return m_eventMask;
}

BYTE CSerial::GetEventCharacter() {
  // Only a handle of 0 is rejected here; INVALID_HANDLE_VALUE fails inside GetCommState.
  if (PortHandle() == 0) {
    m_lastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  m_lastError = 0;
  DCB dcb;
  if (!ReadState(&dcb)) {
    FailWithLastError();
    return 0;
  }
  return static_cast<BYTE>(dcb.EvtChar);
}

LONG CSerial::WriteString(const char *text, DWORD *bytesWritten, DWORD timeoutMs) {
  // A null text writes 0 bytes; the length ends at the first NUL, which is not sent.
  DWORD length = text ? static_cast<DWORD>(std::strlen(text)) : 0;
  return Write(text, length, bytesWritten, timeoutMs);
}

LONG CSerial::Write(const void *data, DWORD length, DWORD *bytesWritten, DWORD timeoutMs) {
  // Parameter and I/O failures go to m_lastWriteError, a closed port to m_lastError.
  m_lastWriteError = 0;
  DWORD localCount = 0;
  DWORD *count = bytesWritten ? bytesWritten : &localCount;
  *count = 0;
  HANDLE port = PortHandle();
  if (port == 0 || port == INVALID_HANDLE_VALUE) {
    m_lastError = ERROR_INVALID_HANDLE;
    return m_lastError;
  }
  if (!data && length > 0) {
    m_lastWriteError = ERROR_INVALID_PARAMETER;
    return m_lastWriteError;
  }
  // Lets an earlier write through this record (one that timed out and was cancelled) finish.
  DWORD previous = 0;
  GetOverlappedResult(port, &m_writeOverlapped, &previous, TRUE);

  HANDLE writeEvent = m_writeOverlapped.hEvent;
  // Reset before writing so a signal left from an earlier completion cannot end the wait below
  // early.
  ResetEvent(writeEvent);
  if (WriteFile(port, data, length, count, &m_writeOverlapped)) return m_lastWriteError;
  DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) {
    m_lastWriteError = static_cast<LONG>(error);
    return m_lastWriteError;
  }
  DWORD wait = WaitForSingleObject(writeEvent, timeoutMs);
  if (wait == WAIT_OBJECT_0) {
    if (GetOverlappedResult(port, &m_writeOverlapped, count, FALSE)) {
      // A short count is still success; the caller sees it in bytesWritten.
      if (*count == length) ResetEvent(writeEvent);
      return 0;
    }
    error = GetLastError();
    m_lastWriteError = static_cast<LONG>(error);
    if (error == ERROR_DEVICE_NOT_CONNECTED) {
      PortTableGuard guard;
      // Only our own handle: a concurrent ClosePort may have closed it and the slot been reused.
      if (PortHandle() == port) CloseDeviceHandle();
    }
    return m_lastWriteError;
  }
  if (wait == WAIT_TIMEOUT) {
    // The cancelled write is collected by the GetOverlappedResult at the start of the next Write.
    CancelIo(port);
    m_lastWriteError = ERROR_TIMEOUT;
    return m_lastWriteError;
  }
  m_lastWriteError = static_cast<LONG>(GetLastError());
  return m_lastWriteError;
}

LONG CSerial::Read(void *buffer, DWORD length, DWORD *bytesRead, LPOVERLAPPED overlapped, DWORD timeoutMs) {
  DWORD localCount = 0;
  DWORD *count = bytesRead ? bytesRead : &localCount;
  *count = 0;
  if (!BeginOperation()) return m_lastError;
  HANDLE port = PortHandle();
  OVERLAPPED local{};
  OVERLAPPED *record = &local;
  // As in WaitForEvent, a slot without m_hOverlappedEvent allows only a blocking read with no
  // caller record and no time-out.
  if (!m_hOverlappedEvent) {
    if (overlapped || timeoutMs != INFINITE) {
      m_lastError = ERROR_INVALID_FUNCTION;
      return m_lastError;
    }
  } else {
    local.hEvent = m_hOverlappedEvent;
    if (overlapped) record = overlapped;
  }
  if (ReadFile(port, buffer, length, count, record)) {
    // An immediate completion still signals the record's event, as a pending read would.
    if (record->hEvent) SetEvent(record->hEvent);
    return m_lastError;
  }
  DWORD error = GetLastError();
  // A vanished device starts no read, so waiting for one would never end.
  if (error != ERROR_IO_PENDING) {
    m_lastError = static_cast<LONG>(error);
    return m_lastError;
  }
  // The caller's record keeps the read pending; the caller collects the result.
  if (record == overlapped) return m_lastError;
  if (!local.hEvent) {
    // No event to wait on: the read lives in this frame, so stay until it has finished.
    if (!GetOverlappedResult(port, &local, count, TRUE)) return FailWithLastError();
    return m_lastError;
  }
  DWORD wait = WaitForSingleObject(local.hEvent, timeoutMs);
  if (wait == WAIT_OBJECT_0) {
    if (!GetOverlappedResult(port, &local, count, FALSE)) return FailWithLastError();
    return m_lastError;
  }
  if (wait == WAIT_TIMEOUT) {
    // The pending read is cancelled and ERROR_TIMEOUT returned; bytesRead stays 0.
    CancelIo(port);
    m_lastError = ERROR_TIMEOUT;
    return m_lastError;
  }
  return FailWithLastError();
}
