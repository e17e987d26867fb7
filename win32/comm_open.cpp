// Opening a COM port: the COM number names a device instance, which names the tty present now.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "win32/com_names.h"
#include "win32/comm_file.h"
#include "win32/errors.h"
#include "win32/host_reason_internal.h"
#include "win32/kernel.h"
#include "win32/sysfs.h"

using namespace win32impl;

namespace {

// The Win32 error for the caller, and the host's own reason beside it.
void FailOpen(int fd, DWORD error, int reason, int hostError, const std::string &node) {
  if (fd >= 0) ::close(fd);
  RecordOpenFailure(reason, hostError, error, node);
  SetLastError(error);
}

void FailOpen(int fd, int hostError, const std::string &node) {
  FailOpen(fd, ErrorFromErrno(hostError), HostReasonFromErrno(hostError), hostError, node);
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  (void)desiredAccess;
  (void)attributes;
  // A serial device is never shared, whatever share mode is asked for.
  (void)shareMode;
  if (fileName == nullptr || creationDisposition != OPEN_EXISTING || templateFile != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  PresentPort port;
  if (!FindPresentComPort(ParseComName(fileName), &port)) {
    FailOpen(-1, ERROR_FILE_NOT_FOUND, HOST_REASON_MISSING, ENOENT, "");
    return INVALID_HANDLE_VALUE;
  }
  // Resolved at every open: a re-enumerated key may sit on another tty, and a new
  // pseudo-terminal may reuse an old node path.
  std::string node = DevRoot() + "/" + port.port.ttyName;
  int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FailOpen(-1, errno, node);
    return INVALID_HANDLE_VALUE;
  }
  // A file or a FIFO left where a device should be must fail here, not hang a later read.
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    FailOpen(fd, ERROR_INVALID_FUNCTION, HOST_REASON_NOT_A_PORT, ENOTTY, node);
    return INVALID_HANDLE_VALUE;
  }
  // TIOCEXCL alone does not keep root out, so the lock is what makes the open exclusive.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    if (error == EWOULDBLOCK)
      FailOpen(fd, ERROR_ACCESS_DENIED, HOST_REASON_BUSY, error, node);
    else
      FailOpen(fd, error, node);
    return INVALID_HANDLE_VALUE;
  }
  termios saved;
  if (::tcgetattr(fd, &saved) != 0) {
    FailOpen(fd, errno, node);
    return INVALID_HANDLE_VALUE;
  }
  ::ioctl(fd, TIOCEXCL);
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  // VMIN 1 makes a non-blocking read with no data fail with EAGAIN, so a read of 0 means hang-up.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    int error = errno;
    ::ioctl(fd, TIOCNXCL);
    FailOpen(fd, error, node);
    return INVALID_HANDLE_VALUE;
  }
  // A COM port opens with empty buffers: what the device sent while nobody had the port open, or
  // what another program left unread, is never taken for the reply to the next command.
  ::tcflush(fd, TCIFLUSH);
  auto file = std::make_shared<CommFile>(fd, saved, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0);
  if (!file->start()) {
    file->onClose();
    RecordOpenFailure(HOST_REASON_OTHER, ENOMEM, ERROR_NOT_ENOUGH_MEMORY, node);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = RegisterObject(file);
  if (handle == nullptr) {
    file->onClose();
    RecordOpenFailure(HOST_REASON_OTHER, ENOMEM, ERROR_NOT_ENOUGH_MEMORY, node);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  RecordOpenSuccess();
  return handle;
}

DWORD QueryDosDeviceA(LPCSTR deviceName, LPSTR targetPath, DWORD max) {
  if (deviceName == nullptr || targetPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PresentPort port;
  if (!FindPresentComPort(ParseComName(deviceName), &port)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::string node = DevRoot() + "/" + port.port.ttyName;
  if (node.size() + 2 > max) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(targetPath, node.c_str(), node.size() + 1);
  targetPath[node.size() + 1] = '\0';
  return static_cast<DWORD>(node.size() + 2);
}

BOOL GetDefaultCommConfigA(LPCSTR name, LPCOMMCONFIG config, LPDWORD size) {
  if (name == nullptr || size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (config == nullptr || *size < sizeof(COMMCONFIG)) {
    *size = sizeof(COMMCONFIG);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  PresentPort port;
  if (!FindPresentComPort(ParseComName(name), &port)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The settings a port starts with before anyone configures it; the device is not touched,
  // since it may be open (exclusively) already.
  std::memset(config, 0, sizeof(COMMCONFIG));
  config->dwSize = sizeof(COMMCONFIG);
  config->wVersion = 1;
  DCB &dcb = config->dcb;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = 9600;
  dcb.fBinary = 1;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fTXContinueOnXoff = 1;
  dcb.XonLim = 2048;
  dcb.XoffLim = 512;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  config->dwProviderSubType = 1;  // PST_RS232
  *size = sizeof(COMMCONFIG);
  return TRUE;
}
