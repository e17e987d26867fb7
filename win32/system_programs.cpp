/*
 * Looks up a helper program in a fixed list of system folders, trying each folder in order and
 * returning the first regular, executable file with that name.
 */
#include "win32/system_programs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace win32impl {

const std::vector<std::string> &SystemProgramFolders() {
  static const auto *folders = new std::vector<std::string>{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};
  return *folders;
}

std::string FindProgramIn(const std::vector<std::string> &folders, const std::string &name) {
  // An empty name, or one containing a slash, is refused, so any result lies directly inside one
  // of the listed folders.
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  for (const std::string &folder : folders) {
    std::string path = folder + "/" + name;
    struct stat info;
    // stat follows links, so a link that points to an executable regular file also counts.
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0) return path;
  }
  return std::string();
}

std::string SystemProgram(const std::string &name) { return FindProgramIn(SystemProgramFolders(), name); }

}  // namespace win32impl
