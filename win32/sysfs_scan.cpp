// One pass over class/tty. A real desktop has 60 or more virtual ttys and a few ports, and the
// worker looks every 55 ms, so a pass reads the directory once and re-reads only what can change
// under an entry that stays: a USB port's device number.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "win32/sysfs.h"
#include "win32/sysfs_entry.h"

namespace win32impl {
namespace {

struct ClassName {
  std::string name;
  ino_t inode = 0;
  bool link = false;
  bool operator<(const ClassName &other) const { return name < other.name; }
};

struct KnownEntry {
  ino_t inode = 0;
  TtyEntry entry;
};

struct ScanState {
  std::mutex lock;
  std::string rootSetting;  // SysfsRoot() when the roots below were resolved
  std::string classFolder, devicesRoot;
  dev_t classDevice = 0;
  ino_t classInode = 0;
  std::map<std::string, KnownEntry> known;
};

ScanState &State() {
  static auto *state = new ScanState();
  return *state;
}

bool Canonical(const std::string &path, std::string *resolved) {
  char *real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  resolved->assign(real);
  std::free(real);
  return true;
}

bool IsTtyName(const char *name) {
  size_t length = 0;
  for (const char *p = name; *p != '\0'; ++p, ++length) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.' || c == ':';
    if (!ok || length == 64) return false;
  }
  return length > 0 && name[0] != '.';
}

void ResolveRoots(ScanState *state, const std::string &setting) {
  state->known.clear();
  state->rootSetting = setting;
  state->classFolder.clear();
  state->devicesRoot.clear();
  std::string root;
  if (!Canonical(setting, &root)) return;
  state->classFolder = root + "/class/tty";
  // The class folder's entries point into devices/, which may itself be reached through links.
  state->devicesRoot = root + "/devices";
  std::string resolved;
  if (Canonical(state->devicesRoot, &resolved)) state->devicesRoot = resolved;
}

// The directory's entries with their inode numbers, and the directory still open for looking at
// them; null when it cannot be read. A class folder that is another directory than last time (a
// new tree at the same path) drops what was known.
DIR *ListClassFolder(ScanState *state, std::vector<ClassName> *names) {
  DIR *dir = ::opendir(state->classFolder.c_str());
  if (dir == nullptr) return nullptr;
  struct stat info;
  if (::fstat(::dirfd(dir), &info) != 0) {
    ::closedir(dir);
    return nullptr;
  }
  if (info.st_dev != state->classDevice || info.st_ino != state->classInode) {
    state->known.clear();
    state->classDevice = info.st_dev;
    state->classInode = info.st_ino;
  }
  while (struct dirent *entry = ::readdir(dir)) {
    if (IsTtyName(entry->d_name)) names->push_back({entry->d_name, entry->d_ino, entry->d_type == DT_LNK});
  }
  std::sort(names->begin(), names->end());
  return dir;
}

// A class device's name is unique in its class, so a class entry that is a link and whose name is
// a device of devices/virtual/tty is that virtual tty. One read of that folder spares the look
// at each of the dozens of such links a first pass would make.
std::set<std::string> VirtualTtyNames(const std::string &devicesRoot) {
  std::set<std::string> names;
  DIR *dir = ::opendir((devicesRoot + "/virtual/tty").c_str());
  if (dir == nullptr) return names;
  while (struct dirent *entry = ::readdir(dir)) {
    if (entry->d_type == DT_DIR && IsTtyName(entry->d_name)) names.insert(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// Still the device that was judged: the same directory entry and, for a USB port, the same
// device number on its bus (sysfs gives an entry a new inode, and a plug a new device number).
bool StillTheSame(const KnownEntry &known, ino_t inode) {
  if (inode == 0 || known.inode != inode) return false;
  switch (known.entry.kind) {
    case TtyEntryKind::kSkip: return true;
    case TtyEntryKind::kRetry: return false;
    case TtyEntryKind::kPort: break;
  }
  if (!known.entry.port.usb) return true;
  std::string devnum;
  return !known.entry.devnum.empty() && ReadUsbDevnum(known.entry.usbFolder, &devnum) && devnum == known.entry.devnum;
}

std::vector<SysfsPort> Compose(const std::vector<const TtyEntry *> &entries) {
  // A USB device with several serial interfaces shows one device per interface, as Windows
  // names the functions of a composite device.
  std::map<std::string, int> ttysPerUsbDevice;
  for (const TtyEntry *entry : entries) {
    if (entry->port.usb) ++ttysPerUsbDevice[entry->usbFolder];
  }
  std::vector<SysfsPort> ports;
  std::map<std::string, int> seenIds;
  for (const TtyEntry *entry : entries) {
    SysfsPort port = entry->port;
    if (port.usb && ttysPerUsbDevice[entry->usbFolder] > 1) {
      std::string function = "&MI_" + entry->interfaceNumber;
      port.instanceId.insert(port.instanceId.find_last_of('\\'), function);
      port.hardwareId += function;
    }
    // Two ttys with one identity cannot both own a COM number; the first keeps it.
    if (seenIds[port.instanceId]++ > 0) continue;
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace

std::vector<SysfsPort> ScanSysfsPorts() {
  ScanState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::string setting = SysfsRoot();
  if (setting != state.rootSetting || state.classFolder.empty()) ResolveRoots(&state, setting);
  std::vector<ClassName> names;
  DIR *dir = state.classFolder.empty() ? nullptr : ListClassFolder(&state, &names);
  if (dir == nullptr) {
    // Resolved again next time: the tree may appear later.
    state.rootSetting.clear();
    state.known.clear();
    return {};
  }

  std::map<std::string, KnownEntry> present;
  std::vector<const TtyEntry *> ports;
  std::set<std::string> virtualNames;
  bool virtualNamesRead = false;
  for (const ClassName &entry : names) {
    auto found = state.known.find(entry.name);
    KnownEntry known;
    if (found != state.known.end() && StillTheSame(found->second, entry.inode)) {
      known = std::move(found->second);
    } else {
      known.inode = entry.inode;
      if (entry.link && !virtualNamesRead) {
        virtualNames = VirtualTtyNames(state.devicesRoot);
        virtualNamesRead = true;
      }
      if (!entry.link || virtualNames.count(entry.name) == 0)
        known.entry = JudgeTtyEntry(::dirfd(dir), state.classFolder, state.devicesRoot, entry.name);
    }
    present[entry.name] = std::move(known);
  }
  ::closedir(dir);
  // Entries that are gone are forgotten; so a name that comes back is judged anew.
  state.known = std::move(present);
  for (const auto &[name, known] : state.known) {
    if (known.entry.kind == TtyEntryKind::kPort) ports.push_back(&known.entry);
  }
  return Compose(ports);
}

void ForgetSysfsPorts() {
  ScanState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.rootSetting.clear();
  state.known.clear();
}

}  // namespace win32impl
