// The reason kept beside the last failed port open of each thread, and who holds a busy port.
#include "win32/extensions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/bounded_file.h"
#include "win32/comm.h"
#include "win32/device_text.h"
#include "win32/host_reason_internal.h"
#include "win32/sysfs.h"

namespace {

thread_local HostOpenFailure t_lastFailure;
thread_local bool t_failed = false;

bool IsNumber(const char *text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The name a process runs under (<proc>/<pid>/comm), readable by every user. Any process sets its
// own (prctl), so the name is escaped here, where it enters: it goes into the status line, the
// log and the console's terminal, and a CR or an escape sequence in it must never split a line or
// drive a terminal.
bool ReadProgramName(const std::string &procRoot, const char *pid, char *name, size_t nameSize) {
  std::string raw;
  if (!win32impl::ReadBoundedFile(AT_FDCWD, procRoot + "/" + pid + "/comm", 4096, &raw)) return false;
  if (!raw.empty() && raw.back() == '\n') raw.pop_back();
  // Each byte may become four ("\xNN"); the texts built from it keep 60 of them.
  std::string safe = win32impl::DeviceText(raw, nameSize - 1 < 60 ? nameSize - 1 : 60);
  snprintf(name, nameSize, "%s", safe.c_str());
  return name[0] != '\0';
}

}  // namespace

namespace win32impl {

int HostReasonFromErrno(int hostError) {
  switch (hostError) {
    case EACCES:
    case EPERM:
    case EROFS: return HOST_REASON_PERMISSION;
    case EBUSY:
    case EAGAIN: return HOST_REASON_BUSY;
    case ENOTTY:
    case ENXIO: return HOST_REASON_NOT_A_PORT;
    case ENOENT:
    case ENOTDIR: return HOST_REASON_MISSING;
    default: return HOST_REASON_OTHER;
  }
}

bool FindPortHolder(const std::string &devicePath, char *holder, size_t holderSize) {
  if (holder == nullptr || holderSize == 0) return false;
  holder[0] = '\0';
  struct stat node;
  if (stat(devicePath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
  const std::string procRoot = ProcRoot();
  DIR *proc = opendir(procRoot.c_str());
  if (proc == nullptr) return false;
  std::string self = std::to_string(getpid());
  bool found = false;
  // Another user's descriptors are hidden from us; then nobody is named.
  while (!found) {
    dirent *process = readdir(proc);
    if (process == nullptr) break;
    if (!IsNumber(process->d_name) || self == process->d_name) continue;
    std::string fdFolder = procRoot + "/" + process->d_name + "/fd";
    DIR *fds = opendir(fdFolder.c_str());
    if (fds == nullptr) continue;
    while (dirent *fd = readdir(fds)) {
      if (!IsNumber(fd->d_name)) continue;
      struct stat open;
      if (stat((fdFolder + "/" + fd->d_name).c_str(), &open) != 0) continue;
      if (!S_ISCHR(open.st_mode) || open.st_rdev != node.st_rdev) continue;
      found = ReadProgramName(procRoot, process->d_name, holder, holderSize);
      break;
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

bool FindLikelyPortHolder(char *name, size_t nameSize) {
  if (name == nullptr || nameSize == 0) return false;
  name[0] = '\0';
  const std::string procRoot = ProcRoot();
  DIR *proc = opendir(procRoot.c_str());
  if (proc == nullptr) return false;
  // Both are system services: root's descriptors are hidden from an ordinary user, its
  // programs' names are not. ModemManager takes every new modem-like port; brltty some USB
  // serial adapters.
  const char *const known[] = {"ModemManager", "brltty"};
  constexpr size_t kKnown = sizeof known / sizeof known[0];
  size_t best = kKnown;
  while (dirent *process = readdir(proc)) {
    if (!IsNumber(process->d_name)) continue;
    char program[HOST_HOLDER_SIZE];
    if (!ReadProgramName(procRoot, process->d_name, program, sizeof program)) continue;
    for (size_t i = 0; i < best; ++i) {
      if (strcmp(program, known[i]) == 0) best = i;
    }
    if (best == 0) break;
  }
  closedir(proc);
  if (best == kKnown) return false;
  snprintf(name, nameSize, "%s", known[best]);
  return true;
}

void RecordOpenSuccess() { t_failed = false; }

void RecordOpenFailure(int reason, int hostError, DWORD win32Error, const std::string &devicePath) {
  memset(&t_lastFailure, 0, sizeof t_lastFailure);
  t_lastFailure.reason = reason;
  t_lastFailure.hostError = hostError;
  t_lastFailure.win32Error = win32Error;
  snprintf(t_lastFailure.devicePath, sizeof t_lastFailure.devicePath, "%s", devicePath.c_str());
  if (reason == HOST_REASON_BUSY && !devicePath.empty() &&
      !FindPortHolder(devicePath, t_lastFailure.holder, sizeof t_lastFailure.holder)) {
    FindLikelyPortHolder(t_lastFailure.likelyHolder, sizeof t_lastFailure.likelyHolder);
  }
  t_failed = true;
}

}  // namespace win32impl

BOOL Win32GetLastOpenFailure(HostOpenFailure *failure) {
  if (failure == nullptr) return FALSE;
  if (!t_failed) {
    memset(failure, 0, sizeof *failure);
    return FALSE;
  }
  *failure = t_lastFailure;
  return TRUE;
}

HANDLE Win32OpenPort(LPCSTR deviceName, DWORD flagsAndAttributes) {
  // The stand-in's CreateFileA keeps the host's reason itself.
  return CreateFileA(deviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flagsAndAttributes, nullptr);
}
