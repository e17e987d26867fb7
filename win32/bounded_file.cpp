/*
 * Reads a whole file into a string only when the descriptor it opened is a regular file and its
 * bytes stay within a limit. The kind is checked with fstat on that same descriptor, so the file
 * checked is the file read. The caller's string is replaced only on success.
 */
#include "win32/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace win32impl {

bool ReadBoundedFile(int folderFd, const std::string &path, size_t limit, std::string *content) {
  if (content == nullptr) {
    errno = EINVAL;
    return false;
  }
  int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return false;
  }
  std::string text;
  char chunk[8192];
  // Holds a read failure until after close, which may change errno; it is put back at the end.
  int error = 0;
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) break;
    // Files in /proc tell no size in advance: the limit is checked as the bytes come.
    if (text.size() + static_cast<size_t>(got) > limit) {
      error = EFBIG;
      break;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  if (error != 0) {
    errno = error;
    return false;
  }
  *content = std::move(text);
  return true;
}

}  // namespace win32impl
