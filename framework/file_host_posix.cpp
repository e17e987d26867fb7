// POSIX hosts: Windows' sharing modes are played by a file lock taken at open.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "framework/file.h"
#include "framework/file_host.h"
#include "win32/errors.h"
#include "win32/kernel.h"

namespace {

// The lock an open takes: writers share one lock, an open that denies writing holds it alone.
int LockFor(UINT flags) {
  UINT share = flags & 0x70u;
  bool writes = (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  if (share == CFile::shareExclusive || share == CFile::shareDenyWrite) return LOCK_EX;
  if (share == CFile::shareCompat && writes) return LOCK_EX;
  return writes ? LOCK_SH : 0;
}

// A file-size limit is an error of the write, as the platform reports it, never a signal that
// ends the program in the middle of its work.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace

namespace framework_host {

void SetLastErrorFromErrno(int errnoValue) { win32impl::SetLastErrorFromErrno(errnoValue); }

int OpenShared(LPCSTR fileName, UINT openFlags) {
  bool writes = (openFlags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  if (writes) IgnoreFileSizeSignal();
  int access = (openFlags & CFile::modeReadWrite) != 0 ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  // Never inherited: a started program would otherwise keep our sharing lock alive. A link at
  // the name is never followed and a FIFO never waited on: the log's name lies in a folder its
  // user owns, also when root writes it.
  int flags =
      access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | ((openFlags & CFile::modeCreate) != 0 ? O_CREAT : 0);
  // Private to its owner, as a file in a user's profile is on Windows: it names serial numbers
  // and paths.
  int fd = open(fileName, flags, 0600);
  if (fd < 0) {
    int error = errno;
    // A link (O_NOFOLLOW) or a FIFO nobody reads (O_NONBLOCK) is no file to write.
    if (error == ELOOP || error == ENXIO)
      SetLastError(ERROR_ACCESS_DENIED);
    else
      win32impl::SetLastErrorFromErrno(error);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  // A regular file: reads and writes block again, as a file's do.
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    int error = errno;
    close(fd);
    win32impl::SetLastErrorFromErrno(error);
    return -1;
  }
  int lock = LockFor(openFlags);
  if (lock != 0 && flock(fd, lock | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    if (error == EWOULDBLOCK)
      SetLastError(ERROR_SHARING_VIOLATION);
    else
      win32impl::SetLastErrorFromErrno(error);
    return -1;
  }
  return fd;
}

}  // namespace framework_host
