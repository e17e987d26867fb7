// Anonymous pipes: CreatePipe and synchronous reads and writes on their ends.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/pipe_internal.h"

namespace win32impl {
namespace {

// Writing to a pipe nobody reads raises SIGPIPE, which would end the whole process; Win32 only
// fails the call. The signal is blocked on this thread for the write, and the one the write
// raised is taken back before it is unblocked. (Another thread's SIGPIPE is never taken: a
// signal the write raises goes to the writing thread.)
ssize_t WriteWithoutSigpipe(int fd, const void *data, size_t size) {
  sigset_t pipeOnly, old, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  ssize_t written = ::write(fd, data, size);
  int error = errno;
  if (written < 0 && error == EPIPE && !pendingBefore) {
    timespec none{};
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = error;
  return written;
}

// Anonymous pipes have no overlapped mode on Win32, and the count is where a synchronous call
// reports; both are refused rather than guessed at.
bool CheckCall(const void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped) {
  if (transferred == nullptr || overlapped != nullptr || (buffer == nullptr && length > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *transferred = 0;
  return true;
}

}  // namespace

PipeEnd::~PipeEnd() { ::close(m_fd); }

BOOL PipeEnd::read(void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped) {
  if (!CheckCall(buffer, length, transferred, overlapped)) return FALSE;
  if (!m_readEnd) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // read() of 0 bytes answers 0 at once, which would look like the end of the pipe.
  if (length == 0) return TRUE;
  for (;;) {
    ssize_t got = ::read(m_fd, buffer, length);
    if (got > 0) {
      *transferred = static_cast<DWORD>(got);
      return TRUE;
    }
    if (got == 0) {
      SetLastError(ERROR_BROKEN_PIPE);
      return FALSE;
    }
    if (errno != EINTR) {
      SetLastErrorFromErrno(errno);
      return FALSE;
    }
  }
}

BOOL PipeEnd::write(const void *buffer, DWORD length, DWORD *transferred, OVERLAPPED *overlapped) {
  if (!CheckCall(buffer, length, transferred, overlapped)) return FALSE;
  if (m_readEnd) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const char *bytes = static_cast<const char *>(buffer);
  DWORD done = 0;
  while (done < length) {
    ssize_t written = WriteWithoutSigpipe(m_fd, bytes + done, length - done);
    if (written > 0) {
      done += static_cast<DWORD>(written);
      *transferred = done;
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // EPIPE: every read end is closed, which Win32 reports as a pipe being closed.
    if (written < 0 && errno == EPIPE) {
      SetLastError(ERROR_NO_DATA);
    } else {
      SetLastErrorFromErrno(written < 0 ? errno : EIO);
    }
    return FALSE;
  }
  return TRUE;
}

}  // namespace win32impl

using namespace win32impl;

BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size) {
  if (readPipe == nullptr || writePipe == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Close-on-exec always: a child gets an end only as a standard handle CreateProcessA names.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // The size is a hint on Win32 too; the kernel rounds it or refuses one above its limit.
  if (size > 0) fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(size > 0x40000000u ? 0x40000000u : size));
  auto readEnd = std::make_shared<PipeEnd>(fds[0], true);
  auto writeEnd = std::make_shared<PipeEnd>(fds[1], false);
  const DWORD flags = attributes != nullptr && attributes->bInheritHandle ? HANDLE_FLAG_INHERIT : 0;
  readEnd->handleFlags = flags;
  writeEnd->handleFlags = flags;
  *readPipe = RegisterObject(readEnd);
  *writePipe = RegisterObject(writeEnd);
  return TRUE;
}
