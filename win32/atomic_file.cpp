#include "win32/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace win32impl {

bool MakeFolders(const std::string &path) {
  for (size_t next = path.find('/', 1);; next = path.find('/', next + 1)) {
    std::string partial = path.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (next == std::string::npos) return true;
  }
}

bool WriteFileAtomically(const std::string &path, const std::string &content) {
  // A dot-name ending in a random suffix: udev reads only "*.rules", and two writers never
  // share a temporary file.
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + name + ".XXXXXX";
  std::vector<char> temporary(pattern.begin(), pattern.end());
  temporary.push_back('\0');
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  auto fail = [&](int error) {
    if (fd >= 0) close(fd);
    unlink(temporary.data());
    errno = error;
    return false;
  };
  // mkstemp makes the file private; these files are read by other users and by udev.
  if (fchmod(fd, 0644) != 0) return fail(errno);
  size_t done = 0;
  while (done < content.size()) {
    ssize_t wrote = write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(errno);
    done += static_cast<size_t>(wrote);
  }
  // On disk before it takes the name, so a power cut leaves the old file or the new one.
  if (fsync(fd) != 0) return fail(errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail(errno);
  if (rename(temporary.data(), path.c_str()) != 0) return fail(errno);
  return true;
}

}  // namespace win32impl
