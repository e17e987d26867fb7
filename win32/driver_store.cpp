// The driver store: a folder that receives copies of driver packages (INF files).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/errors.h"
#include "win32/inf_file.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"

namespace {

bool MakeFolders(const std::string &path) {
  for (size_t next = path.find('/', 1);; next = path.find('/', next + 1)) {
    std::string partial = path.substr(0, next);
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (next == std::string::npos) return true;
  }
}

bool ReadAll(const char *path, std::string *content) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[8192];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (got == 0) break;
    content->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// Written beside the target and renamed over it, so the store never holds half a package.
bool WriteWhole(const std::string &path, const std::string &content) {
  std::string temporary = path + ".new";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      int error = errno;
      close(fd);
      unlink(temporary.c_str());
      errno = error;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return true;
}

// Reports the package's place in the store; false when the caller's buffer is too small.
bool ReportDestination(const std::string &destination, LPSTR name, DWORD nameSize, LPDWORD requiredSize,
                       LPSTR *component) {
  if (requiredSize != nullptr) *requiredSize = static_cast<DWORD>(destination.size() + 1);
  if (component != nullptr) *component = nullptr;
  if (name == nullptr) return true;
  if (destination.size() + 1 > nameSize) return false;
  memcpy(name, destination.c_str(), destination.size() + 1);
  if (component != nullptr) *component = name + destination.rfind('/') + 1;
  return true;
}

}  // namespace

BOOL SetupCopyOEMInfA(LPCSTR sourceInfFileName, LPCSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, LPSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      LPDWORD requiredSize, LPSTR *destinationInfFileNameComponent) {
  (void)oemSourceMediaLocation;
  (void)oemSourceMediaType;
  if (sourceInfFileName == nullptr || sourceInfFileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string content;
  if (!ReadAll(sourceInfFileName, &content)) {
    // A missing folder on the way is still "file not found", as the setup services answer.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : win32impl::ErrorFromErrno(errno));
    return FALSE;
  }
  std::string source = sourceInfFileName;
  size_t slash = source.rfind('/');
  std::string folder = win32impl::DriverStoreFolder();
  std::string destination = folder + "/" + (slash == std::string::npos ? source : source.substr(slash + 1));

  struct stat info;
  bool present = stat(destination.c_str(), &info) == 0;
  if (present && (copyStyle & SP_COPY_NOOVERWRITE) != 0) {
    ReportDestination(destination, destinationInfFileName, destinationInfFileNameSize, requiredSize,
                      destinationInfFileNameComponent);
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (!present && (copyStyle & SP_COPY_REPLACEONLY) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!ReportDestination(destination, destinationInfFileName, destinationInfFileNameSize, requiredSize,
                         destinationInfFileNameComponent)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (!MakeFolders(folder) || !WriteWhole(destination, content)) {
    win32impl::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
