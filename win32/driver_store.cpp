// The driver store: a folder that receives copies of driver packages (INF files). On Linux a
// package is only of use with the device rule made from its hardware ids, so the copy writes
// that rule too, and refuses a package the rule cannot be made from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/atomic_file.h"
#include "win32/errors.h"
#include "win32/inf_file.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"
#include "win32/udev_rule.h"

namespace {

// Reports the package's place in the store; false when the caller's buffer is too small.
bool ReportDestination(const std::string &destination, LPSTR name, DWORD nameSize, LPDWORD requiredSize,
                       LPSTR *component) {
  if (requiredSize != nullptr) *requiredSize = static_cast<DWORD>(destination.size() + 1);
  if (component != nullptr) *component = nullptr;
  if (name == nullptr) return true;
  if (destination.size() + 1 > nameSize) return false;
  memcpy(name, destination.c_str(), destination.size() + 1);
  if (component != nullptr) *component = name + destination.rfind('/') + 1;
  return true;
}

}  // namespace

BOOL SetupCopyOEMInfA(LPCSTR sourceInfFileName, LPCSTR oemSourceMediaLocation, DWORD oemSourceMediaType,
                      DWORD copyStyle, LPSTR destinationInfFileName, DWORD destinationInfFileNameSize,
                      LPDWORD requiredSize, LPSTR *destinationInfFileNameComponent) {
  (void)oemSourceMediaLocation;
  (void)oemSourceMediaType;
  if (sourceInfFileName == nullptr || sourceInfFileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read as root: a FIFO or a device at the name is never waited on, a huge file never read.
  std::string content;
  if (!win32impl::InfReadText(sourceInfFileName, &content)) {
    // A missing folder on the way is still "file not found", as the setup services answer.
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : win32impl::ErrorFromErrno(errno));
    return FALSE;
  }
  std::string source = sourceInfFileName;
  size_t slash = source.rfind('/');
  std::string packageName = slash == std::string::npos ? source : source.substr(slash + 1);
  std::vector<win32impl::InfDevice> devices;
  std::string rule;
  int made = win32impl::InfParseDevices(content, &devices) == 0
                 ? win32impl::UdevRuleFromDevices(devices, packageName, &rule)
                 : UDEV_RULE_NO_DEVICE;
  if (made != 0) {
    // A package that names no device has nothing to install; one whose ids are no USB ids
    // would give the rule a meaning nobody wrote.
    SetLastError(made == UDEV_RULE_NO_DEVICE ? ERROR_NOT_FOUND : ERROR_INVALID_DATA);
    return FALSE;
  }
  if (!win32impl::ProcessMayChangeDeviceSetup()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string folder = win32impl::DriverStoreFolder();
  std::string destination = folder + "/" + packageName;

  struct stat info;
  bool present = stat(destination.c_str(), &info) == 0;
  if (present && (copyStyle & SP_COPY_NOOVERWRITE) != 0) {
    ReportDestination(destination, destinationInfFileName, destinationInfFileNameSize, requiredSize,
                      destinationInfFileNameComponent);
    SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  if (!present && (copyStyle & SP_COPY_REPLACEONLY) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!ReportDestination(destination, destinationInfFileName, destinationInfFileNameSize, requiredSize,
                         destinationInfFileNameComponent)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::string rules = win32impl::UdevRulesFolder();
  if (!win32impl::MakeFolders(folder) || !win32impl::WriteFileAtomically(destination, content) ||
      !win32impl::MakeFolders(rules) ||
      !win32impl::WriteFileAtomically(rules + "/" + win32impl::UdevRuleFileName(packageName), rule)) {
    win32impl::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  win32impl::UdevReloadRules();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
