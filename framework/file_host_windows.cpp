// Windows: the sharing modes are the system's own, asked for at open.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "framework/file.h"
#include "framework/file_host.h"

namespace {

// The same rules the lock plays on POSIX hosts: a writer without a sharing mode keeps other
// writers out, a reader without one lets everybody in.
int ShareFor(UINT flags) {
  bool writes = (flags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  switch (flags & 0x70u) {
    case CFile::shareExclusive: return _SH_DENYRW;
    case CFile::shareDenyWrite: return _SH_DENYWR;
    case CFile::shareDenyRead: return _SH_DENYRD;
    case CFile::shareDenyNone: return _SH_DENYNO;
    default: return writes ? _SH_DENYWR : _SH_DENYNO;
  }
}

}  // namespace

namespace framework_host {

// The C library keeps the system's own number of the failed call beside errno.
void SetLastErrorFromErrno(int errnoValue) {
  unsigned long system = _doserrno;
  if (system != 0)
    SetLastError(static_cast<DWORD>(system));
  else
    SetLastError(errnoValue == ENOENT   ? ERROR_FILE_NOT_FOUND
                 : errnoValue == EACCES ? ERROR_ACCESS_DENIED
                                        : ERROR_GEN_FAILURE);
}

int OpenShared(LPCSTR fileName, UINT openFlags) {
  bool writes = (openFlags & (CFile::modeWrite | CFile::modeReadWrite)) != 0;
  int access = (openFlags & CFile::modeReadWrite) != 0 ? _O_RDWR : writes ? _O_WRONLY : _O_RDONLY;
  int flags = access | _O_BINARY | _O_NOINHERIT | ((openFlags & CFile::modeCreate) != 0 ? _O_CREAT : 0);
  _doserrno = 0;
  int fd = -1;
  if (_sopen_s(&fd, fileName, flags, ShareFor(openFlags), _S_IREAD | _S_IWRITE) != 0) {
    SetLastErrorFromErrno(errno);
    return -1;
  }
  return fd;
}

}  // namespace framework_host
