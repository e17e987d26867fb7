// The user's and the system's folders, and folder creation.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/shell.h"
#include "win32/test_seams.h"

namespace {

const char *NonEmptyEnv(const char *name) {
  const char *value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The folder's text, or false when the host does not know it.
bool FolderText(int folder, std::string *text) {
  switch (folder & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA: {
      // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
      const char *dataHome = NonEmptyEnv("XDG_DATA_HOME");
      if (dataHome != nullptr && dataHome[0] == '/') {
        *text = dataHome;
        return true;
      }
      const char *home = NonEmptyEnv("HOME");
      if (home == nullptr) return false;
      *text = std::string(home) + "/.local/share";
      return true;
    }
    case CSIDL_SYSTEM: {
      const char *system = win32impl::TestSeamValue(win32impl::TestSeam::kSystemDir);
      if (system != nullptr && system[0] == '\0') system = nullptr;
      *text = system != nullptr ? system : "/usr/bin";
      return true;
    }
    default: return false;
  }
}

// Every missing folder along the path, like the shell's "create" flag.
bool CreateFolderTree(const std::string &path) {
  std::string partial;
  size_t position = 0;
  while (position <= path.size()) {
    size_t next = path.find('/', position);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    // Private, as a user's data folders are meant to be.
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    position = next + 1;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FillFolder(int folder, bool create, LPSTR path) {
  path[0] = '\0';
  std::string text;
  if (!FolderText(folder, &text) || text.size() >= MAX_PATH) return false;
  if (create && !CreateFolderTree(text)) return false;
  memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
  (void)owner;
  (void)token;
  (void)flags;
  if (path == nullptr) return E_FAIL;
  return FillFolder(folder, (folder & CSIDL_FLAG_CREATE) != 0, path) ? S_OK : E_FAIL;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int folder, BOOL create) {
  (void)owner;
  if (path == nullptr) return FALSE;
  return FillFolder(folder, create != FALSE, path) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES attributes) {
  (void)attributes;
  if (pathName == nullptr || pathName[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Without security attributes a folder gets its parent's rights on Windows, which in a user's
  // profile are the user's alone: private here too (the log folder names serial numbers).
  if (mkdir(pathName, 0700) == 0) return TRUE;
  int error = errno;
  // The folder calls answer with their own numbers where a file call would give others.
  if (error == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
  } else if (error == ENOENT || error == ENOTDIR) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else {
    win32impl::SetLastErrorFromErrno(error);
  }
  return FALSE;
}
