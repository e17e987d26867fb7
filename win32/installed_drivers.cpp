/*
 * Keeps a cached map from upper-case hardware ids to device descriptions, built from the .inf
 * files in the driver store folder. InstalledDriverDevices stats the folder outside the lock, then
 * compares its device, inode and modification time with those in the shared StoreState; it rescans
 * through ReadStore only when one of them differs or the last scan was not settled. Each scan
 * builds a new const map and swaps it into the state, so a caller's earlier pointer stays a valid
 * snapshot while later calls replace it.
 */
#include "win32/installed_drivers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "win32/device_text.h"
#include "win32/inf_file.h"

namespace win32impl {
namespace {

// Passed to DeviceText as the limit for each description; a description that comes back empty is
// not stored.
constexpr size_t kMaxDescriptionLength = 126;
// A folder changed this recently may change again within its clock's granularity without its
// time moving, so it is read again until it has been quiet this long.
constexpr long kQuietSeconds = 2;

struct StoreState {
  std::mutex lock;
  std::string folder;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  bool settled = false;
  std::shared_ptr<const InstalledDevices> devices = std::make_shared<InstalledDevices>();
};

StoreState &State() {
  // Allocated and never freed, so calls made while static objects are being destroyed still find
  // the state.
  static auto *state = new StoreState();
  return *state;
}

bool EndsWithInf(const std::string &name) {
  // At least one character must precede the extension, so a name of exactly ".inf" is rejected.
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return tail == ".inf";
}

std::shared_ptr<const InstalledDevices> ReadStore(const std::string &folder) {
  auto devices = std::make_shared<InstalledDevices>();
  DIR *dir = ::opendir(folder.c_str());
  if (dir == nullptr) return devices;
  std::vector<std::string> files;
  while (struct dirent *entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' && EndsWithInf(entry->d_name)) files.push_back(entry->d_name);
  }
  ::closedir(dir);
  // Files are read in name order, and emplace keeps an existing key. So when a.inf and b.inf both
  // list the same id, a.inf's description is kept.
  std::sort(files.begin(), files.end());
  for (const std::string &file : files) {
    std::string path = folder + "/" + file;
    struct stat info;
    // A path that is not a regular file, or an INF that fails to parse, is skipped rather than
    // ending the scan.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::vector<InfDevice> listed;
    if (InfReadDevices(path.c_str(), &listed) != 0) continue;
    for (const InfDevice &device : listed) {
      std::string description = DeviceText(device.description, kMaxDescriptionLength);
      if (!description.empty()) devices->emplace(HardwareIdKey(device.hardwareId), description);
    }
  }
  return devices;
}

bool SameTime(const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::string HardwareIdKey(const std::string &hardwareId) {
  std::string key = hardwareId;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(toupper(c)); });
  return key;
}

std::shared_ptr<const InstalledDevices> InstalledDriverDevices() {
  StoreState &state = State();
  std::string folder = DriverStoreFolder();
  struct stat info;
  // The folder is checked before the lock is taken, so a slow stat does not hold up other callers.
  bool present = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  std::lock_guard<std::mutex> guard(state.lock);
  // A missing folder gives an empty map and clears present, so the folder's later reappearance
  // always forces a scan.
  if (!present) {
    state.folder = folder;
    state.present = false;
    state.devices = std::make_shared<InstalledDevices>();
    return state.devices;
  }
  // An unsettled scan never counts as unchanged, so a store modified moments ago is read again on
  // the next call even if its time has not moved.
  bool unchanged = state.present && state.settled && state.folder == folder && state.device == info.st_dev &&
                   state.inode == info.st_ino && SameTime(state.modified, info.st_mtim);
  if (unchanged) return state.devices;

  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  state.folder = folder;
  state.present = true;
  state.device = info.st_dev;
  state.inode = info.st_ino;
  state.modified = info.st_mtim;
  // For example, a folder modified at second 100 and read at 101 gives 1 < 2, so it stays
  // unsettled; a read at second 102 or later settles it.
  state.settled = now.tv_sec - info.st_mtim.tv_sec >= kQuietSeconds;
  state.devices = ReadStore(folder);
  return state.devices;
}

}  // namespace win32impl
