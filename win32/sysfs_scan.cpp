// One pass over class/tty. A real desktop has 60 or more virtual ttys and a few ports, and the
// worker looks every 55 ms, so a pass reads the directory once (kept open between passes) and
// re-reads only what can change under an entry that stays: a USB port's device number. When the
// listing is byte for byte the last one, the last answer stands.
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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
  unsigned seenInPass = 0;
};

// A USB port's device folder, held open (O_PATH) so that the check at each pass is one short
// lookup; a folder removed since is gone for good, and its check fails.
struct UsbCheck {
  int folder = -1;
  std::string devnum;
};

struct ScanState {
  std::mutex lock;
  std::string rootSetting;  // SysfsRoot() when the roots below were resolved
  std::string classFolder, devicesRoot;
  DIR *classDir = nullptr;
  std::map<std::string, KnownEntry> known;
  unsigned pass = 0;
  // The last pass: its listing (names, inodes, types), its answer, and what a pass with the same
  // listing must still check. Invalid while some entry is judged again at every pass.
  std::string listing;
  bool answerStands = false;
  std::vector<SysfsPort> answer;
  std::vector<UsbCheck> usbChecks;
};

ScanState &State() {
  static auto *state = new ScanState();
  return *state;
}

bool IsTtyName(const char *name) {
  size_t length = 0;
  for (const char *p = name; *p != '\0'; ++p, ++length) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == ':';
    if (!ok || length == 64) return false;
  }
  return length > 0 && name[0] != '.';
}

void CloseUsbChecks(ScanState *state) {
  for (const UsbCheck &check : state->usbChecks) {
    if (check.folder >= 0) ::close(check.folder);
  }
  state->usbChecks.clear();
}

void Forget(ScanState *state) {
  if (state->classDir != nullptr) ::closedir(state->classDir);
  state->classDir = nullptr;
  state->rootSetting.clear();
  state->classFolder.clear();
  state->devicesRoot.clear();
  state->known.clear();
  state->listing.clear();
  state->answerStands = false;
  state->answer.clear();
  CloseUsbChecks(state);
}

void ResolveRoots(ScanState *state, const std::string &setting) {
  Forget(state);
  state->rootSetting = setting;
  std::string root;
  if (!CanonicalPath(setting, &root)) return;
  state->classFolder = root + "/class/tty";
  // The class folder's entries point into devices/, which may itself be reached through links.
  state->devicesRoot = root + "/devices";
  std::string resolved;
  if (CanonicalPath(state->devicesRoot, &resolved)) state->devicesRoot = resolved;
}

// The class folder stays open while the root setting stays; one that was deleted (a fake tree
// gone, another made at the same path) is opened again.
bool OpenClassFolder(ScanState *state) {
  if (state->classDir != nullptr) {
    struct stat info;
    if (::fstat(::dirfd(state->classDir), &info) == 0 && info.st_nlink > 0) {
      ::rewinddir(state->classDir);
      return true;
    }
    std::string setting = state->rootSetting;
    ResolveRoots(state, setting);
  }
  if (state->classFolder.empty()) return false;
  state->classDir = ::opendir(state->classFolder.c_str());
  return state->classDir != nullptr;
}

// Names, inodes and types as one string, in the order the directory gives them.
std::string ReadListing(DIR *dir) {
  std::string listing;
  while (struct dirent *entry = ::readdir(dir)) {
    if (!IsTtyName(entry->d_name)) continue;
    listing.append(entry->d_name, ::strlen(entry->d_name) + 1);
    listing.append(reinterpret_cast<const char *>(&entry->d_ino), sizeof entry->d_ino);
    listing.push_back(entry->d_type == DT_LNK ? 'l' : '-');
  }
  return listing;
}

std::vector<ClassName> ParseListing(const std::string &listing) {
  std::vector<ClassName> names;
  for (size_t at = 0; at < listing.size();) {
    ClassName entry;
    entry.name = listing.c_str() + at;
    at += entry.name.size() + 1;
    std::memcpy(&entry.inode, listing.data() + at, sizeof entry.inode);
    at += sizeof entry.inode;
    entry.link = listing[at++] == 'l';
    names.push_back(std::move(entry));
  }
  std::sort(names.begin(), names.end());
  return names;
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

bool SameDevnum(const std::string &usbFolder, const std::string &devnum) {
  std::string now;
  return !devnum.empty() && ReadUsbDevnum(usbFolder, &now) && now == devnum;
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
  return !known.entry.port.usb || SameDevnum(known.entry.usbFolder, known.entry.devnum);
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

// Every entry of a listing that differs from the last one: known ones checked, new ones judged.
void Walk(ScanState *state, const std::vector<ClassName> &names) {
  ++state->pass;
  std::set<std::string> virtualNames;
  bool virtualNamesRead = false;
  for (const ClassName &entry : names) {
    auto [found, isNew] = state->known.try_emplace(entry.name);
    KnownEntry &known = found->second;
    known.seenInPass = state->pass;
    if (!isNew && StillTheSame(known, entry.inode)) continue;
    known.inode = entry.inode;
    known.entry = TtyEntry();
    if (entry.link && !virtualNamesRead) {
      virtualNames = VirtualTtyNames(state->devicesRoot);
      virtualNamesRead = true;
    }
    if (!entry.link || virtualNames.count(entry.name) == 0)
      known.entry = JudgeTtyEntry(::dirfd(state->classDir), state->classFolder, state->devicesRoot, entry.name);
  }
  // Entries that are gone are forgotten; so a name that comes back is judged anew.
  std::vector<const TtyEntry *> ports;
  CloseUsbChecks(state);
  state->answerStands = true;
  for (auto it = state->known.begin(); it != state->known.end();) {
    const TtyEntry &entry = it->second.entry;
    if (it->second.seenInPass != state->pass) {
      it = state->known.erase(it);
      continue;
    }
    if (entry.kind == TtyEntryKind::kRetry ||
        (entry.kind == TtyEntryKind::kPort && entry.port.usb && entry.devnum.empty()))
      state->answerStands = false;
    if (entry.kind == TtyEntryKind::kPort) {
      ports.push_back(&entry);
      if (entry.port.usb) {
        UsbCheck check{::open(entry.usbFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), entry.devnum};
        if (check.folder < 0) state->answerStands = false;
        state->usbChecks.push_back(std::move(check));
      }
    }
    ++it;
  }
  state->answer = Compose(ports);
}

}  // namespace

std::vector<SysfsPort> ScanSysfsPorts() {
  ScanState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  std::string setting = SysfsRoot();
  if (setting != state.rootSetting || state.classFolder.empty()) ResolveRoots(&state, setting);
  if (!OpenClassFolder(&state)) {
    // Resolved again next time: the tree may appear later.
    Forget(&state);
    return {};
  }
  std::string listing = ReadListing(state.classDir);
  if (state.answerStands && listing == state.listing) {
    bool same = true;
    for (const UsbCheck &check : state.usbChecks) {
      std::string now;
      same = same && ReadUsbDevnumAt(check.folder, "devnum", &now) && now == check.devnum;
    }
    if (same) return state.answer;
  }
  Walk(&state, ParseListing(listing));
  state.listing = std::move(listing);
  return state.answer;
}

void ForgetSysfsPorts() {
  ScanState &state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  Forget(&state);
}

}  // namespace win32impl
