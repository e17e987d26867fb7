// Internal to win32/: which devices the installed driver packages serve, read from the INF
// files in the driver store. The store is read again only when its folder changes.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace win32impl {

// Upper-case hardware id (USB\VID_1209&PID_0007) -> the device description of the first package,
// in file name order, that lists it (made safe to show and log).
using InstalledDevices = std::map<std::string, std::string>;

// What the store at DriverStoreFolder() holds now; never null.
std::shared_ptr<const InstalledDevices> InstalledDriverDevices();
// The upper-case form that InstalledDevices is keyed by.
std::string HardwareIdKey(const std::string &hardwareId);

}  // namespace win32impl
