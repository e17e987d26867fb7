#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "win32/sysfs.h"
#include "win32/test_seams.h"

namespace win32impl {
namespace {

std::string RootFromSeam(TestSeam seam, const char *fallback) {
  const char *value = TestSeamValue(seam);
  if (value == nullptr || value[0] == '\0') return fallback;
  std::string root = value;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string SysfsRoot() { return RootFromSeam(TestSeam::kSysfsRoot, "/sys"); }
std::string DevRoot() { return RootFromSeam(TestSeam::kDevRoot, "/dev"); }
std::string ProcRoot() { return RootFromSeam(TestSeam::kProcRoot, "/proc"); }

bool CanonicalPath(const std::string &path, std::string *resolved) {
  char *real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  resolved->assign(real);
  std::free(real);
  return true;
}

bool ReadSysfsText(const std::string &path, std::string *text) { return ReadSysfsTextAt(AT_FDCWD, path, text); }

bool ReadSysfsTextAt(int folderFd, const std::string &path, std::string *text) {
  // O_NONBLOCK and the regular-file check keep a FIFO or device planted in a tree from hanging us.
  int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // An attribute is at most a page; a longer file is no attribute, and a cut one would pass for
  // a shorter value.
  char buffer[4097];
  size_t total = 0;
  bool ok = true;
  while (total < sizeof(buffer)) {
    ssize_t got = ::read(fd, buffer + total, sizeof(buffer) - total);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    total += static_cast<size_t>(got);
    // A regular file reads short only at its end; sysfs hands out an attribute in one read.
    if (static_cast<size_t>(got) < sizeof(buffer) - (total - static_cast<size_t>(got))) break;
  }
  ::close(fd);
  if (!ok || total == sizeof(buffer)) return false;
  text->assign(buffer, total);
  return true;
}

bool ParseUsbId(const std::string &text, unsigned *value) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin &&
         (text[end - 1] == '\n' || text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  if (end - begin != 4) return false;
  unsigned result = 0;
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    result = result * 16 + digit;
  }
  *value = result;
  return true;
}

}  // namespace win32impl
