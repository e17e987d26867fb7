#include "win32/errors.h"

#include <cerrno>

#include "win32/kernel.h"

namespace win32impl {

DWORD ErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    // Every way a device can disappear under an open descriptor.
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case ESHUTDOWN: return ERROR_DEVICE_NOT_CONNECTED;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    // No such process or process group: the id given names none.
    case ESRCH: return ERROR_INVALID_PARAMETER;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    // Non-blocking reads and writes handle EAGAIN themselves; where it still surfaces, a
    // lock held by someone else refused us, which Win32 reports as a denied access.
    case EAGAIN:
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL:
    case ERANGE: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EFAULT: return ERROR_NOACCESS;
    case ENOTTY: return ERROR_INVALID_FUNCTION;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ENOSPC:
    case EDQUOT: return 112u;  // ERROR_DISK_FULL
    case EFBIG: return 223u;   // ERROR_FILE_TOO_LARGE
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EINTR: return ERROR_OPERATION_ABORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno(int errnoValue) { SetLastError(ErrorFromErrno(errnoValue)); }

}  // namespace win32impl
