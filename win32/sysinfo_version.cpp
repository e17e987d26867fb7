// The system's version record, from uname and the distribution's os-release file.
#include <fcntl.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>

#include "win32/bounded_file.h"
#include "win32/device_text.h"
#include "win32/kernel.h"
#include "win32/seams_shell.h"
#include "win32/test_seams.h"

namespace {

// The service-pack text holds 128 bytes with the kernel's name and release before it.
constexpr size_t kMaxDistributionLength = 80;

// Allocated once and never destroyed, so the lock stays usable even while static objects are being
// torn down at exit.
std::mutex &OverrideLock() {
  static auto *lock = new std::mutex();
  return *lock;
}

// While active is set, GetVersionExA reports this record instead of asking the host.
struct VersionOverride {
  bool active = false;
  OSVERSIONINFOEXA record{};
};

VersionOverride &Override() {
  static auto *value = new VersionOverride();
  return *value;
}

// PRETTY_NAME, else NAME and VERSION_ID, of the distribution; empty when unknown. The file is
// outside text bound for the log: read with a cap, never waited on, and escaped.
std::string DistributionName() {
  // A seam that is unset or set to an empty string both fall back to /etc/os-release.
  const char *file = win32impl::TestSeamValue(win32impl::TestSeam::kOsRelease);
  std::string text;
  // A file that cannot be read, or is larger than the 64 KiB cap, yields an empty name, and the
  // version record simply goes without one.
  if (!win32impl::ReadBoundedFile(AT_FDCWD, file != nullptr && file[0] != '\0' ? file : "/etc/os-release", 64 * 1024,
                                  &text))
    return std::string();
  std::istringstream in(text);
  std::string line, pretty, name, version;
  while (std::getline(in, line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    // Strips one pair of matching outer quotes, e.g. NAME="Example OS" gives Example OS; a lone
    // quote or a mismatched pair is kept as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key == "PRETTY_NAME") pretty = value;
    if (key == "NAME") name = value;
    if (key == "VERSION_ID") version = value;
  }
  std::string chosen = pretty;
  // Without PRETTY_NAME, NAME 1.0 style text is built from NAME and VERSION_ID; NAME alone is used
  // if VERSION_ID is missing, and nothing if NAME is.
  if (chosen.empty()) chosen = !name.empty() && !version.empty() ? name + " " + version : name;
  return win32impl::DeviceText(chosen, kMaxDistributionLength);
}

void FillFromHost(OSVERSIONINFOEXA *record) {
  struct utsname host;
  std::string description = "unknown system";
  if (uname(&host) == 0) {
    unsigned numbers[3] = {0, 0, 0};
    // A release of 6.5.0-14 gives 6, 5 and 0, since %u stops at the dash; parts that cannot be
    // read stay 0.
    sscanf(host.release, "%u.%u.%u", &numbers[0], &numbers[1], &numbers[2]);
    record->dwMajorVersion = numbers[0];
    record->dwMinorVersion = numbers[1];
    record->dwBuildNumber = numbers[2];
    description = std::string(host.sysname) + " " + host.release;
  }
  std::string distribution = DistributionName();
  if (!distribution.empty()) description += " (" + distribution + ")";
  // snprintf cuts a long description to fit szCSDVersion and always ends it with a terminator.
  snprintf(record->szCSDVersion, sizeof record->szCSDVersion, "%s", description.c_str());
  record->dwPlatformId = VER_PLATFORM_POSIX;
  record->wProductType = VER_NT_WORKSTATION;
}

}  // namespace

// Passing null switches the override off; otherwise the record is copied, so the caller's struct
// need not outlive the call.
void Win32SetVersionOverride(const OSVERSIONINFOEXA *record) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  Override().active = record != nullptr;
  if (record != nullptr) Override().record = *record;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // Only the two documented structure sizes are accepted; anything else fails before info is
  // written to.
  if (info == nullptr ||
      (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  OSVERSIONINFOEXA record{};
  bool overridden = false;
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    overridden = Override().active;
    // The override is copied while the lock is held, so the slower host lookup runs without
    // holding it.
    if (overridden) record = Override().record;
  }
  if (!overridden) FillFromHost(&record);
  // An override record may lack a terminator, so one is forced here.
  record.szCSDVersion[sizeof record.szCSDVersion - 1] = '\0';
  record.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
  // Only the caller's declared size is copied, so a plain OSVERSIONINFOA receives just the leading
  // fields it shares with the extended record.
  memcpy(info, &record, info->dwOSVersionInfoSize);
  return TRUE;
}
