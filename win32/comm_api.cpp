// The file and comm calls: each finds the open serial device or pipe end behind the handle and
// lets it do the work.
#include "win32/comm_file.h"
#include "win32/kernel.h"
#include "win32/pipe_internal.h"

using namespace win32impl;

namespace {

// The serial device behind a handle, or null with ERROR_INVALID_HANDLE set when the handle names
// none; each call below then returns FALSE. The returned shared_ptr keeps the device object alive
// until the call returns.
std::shared_ptr<CommFile> Comm(HANDLE file) {
  auto comm = LookupAs<CommFile>(file, ObjectKind::CommFile);
  if (!comm) SetLastError(ERROR_INVALID_HANDLE);
  return comm;
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  // Pipe ends are tried first. A handle that is neither a pipe nor a serial device falls through
  // to Comm, which sets ERROR_INVALID_HANDLE.
  if (auto pipe = LookupAs<PipeEnd>(file, ObjectKind::Pipe))
    return pipe->read(buffer, bytesToRead, bytesRead, overlapped);
  auto comm = Comm(file);
  return comm ? comm->read(buffer, bytesToRead, bytesRead, overlapped) : FALSE;
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (auto pipe = LookupAs<PipeEnd>(file, ObjectKind::Pipe))
    return pipe->write(buffer, bytesToWrite, bytesWritten, overlapped);
  auto comm = Comm(file);
  return comm ? comm->write(buffer, bytesToWrite, bytesWritten, overlapped) : FALSE;
}

// GetOverlappedResult and CancelIo are routed to serial devices only, never to pipe ends.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait) {
  auto comm = Comm(file);
  return comm ? comm->overlappedResult(overlapped, bytesTransferred, wait) : FALSE;
}

BOOL CancelIo(HANDLE file) {
  auto comm = Comm(file);
  return comm ? comm->cancel() : FALSE;
}

// The remaining calls only forward to the matching CommFile method, which checks the pointers it
// is given.
BOOL GetCommState(HANDLE file, LPDCB dcb) {
  auto comm = Comm(file);
  return comm ? comm->getState(dcb) : FALSE;
}

BOOL SetCommState(HANDLE file, const DCB *dcb) {
  auto comm = Comm(file);
  return comm ? comm->setState(dcb) : FALSE;
}

BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
  auto comm = Comm(file);
  return comm ? comm->getTimeouts(timeouts) : FALSE;
}

BOOL SetCommTimeouts(HANDLE file, const COMMTIMEOUTS *timeouts) {
  auto comm = Comm(file);
  return comm ? comm->setTimeouts(timeouts) : FALSE;
}

BOOL SetCommMask(HANDLE file, DWORD mask) {
  auto comm = Comm(file);
  return comm ? comm->setMask(mask) : FALSE;
}

BOOL GetCommMask(HANDLE file, LPDWORD mask) {
  auto comm = Comm(file);
  return comm ? comm->getMask(mask) : FALSE;
}

BOOL WaitCommEvent(HANDLE file, LPDWORD events, LPOVERLAPPED overlapped) {
  auto comm = Comm(file);
  return comm ? comm->waitEvent(events, overlapped) : FALSE;
}

BOOL ClearCommError(HANDLE file, LPDWORD errors, LPCOMSTAT status) {
  auto comm = Comm(file);
  return comm ? comm->clearError(errors, status) : FALSE;
}

BOOL SetCommConfig(HANDLE file, LPCOMMCONFIG config, DWORD size) {
  auto comm = Comm(file);
  if (!comm) return FALSE;
  // Both the caller's size and the record's own dwSize must cover a whole COMMCONFIG. Only the
  // embedded DCB is applied; the provider fields are ignored.
  if (config == nullptr || size < sizeof(COMMCONFIG) || config->dwSize < sizeof(COMMCONFIG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return comm->setState(&config->dcb);
}
