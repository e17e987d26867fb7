// Internal to win32/: what a driver package's INF file says about the devices it serves, and
// where the driver store keeps installed packages. Shared by the driver store (which turns the
// hardware ids into a device rule) and by device enumeration (which names a device from the
// description of the installed package that serves it).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace win32impl {

struct InfDevice {
  std::string description;  // the model's device description, %strings% resolved
  std::string hardwareId;   // e.g. USB\VID_1209&PID_0007, as written in the file
};

// The model lines of every models section that [Manufacturer] names (with its target
// decorations), in file order. 0, or -1 when the text has no [Manufacturer] section.
int InfParseDevices(const std::string &text, std::vector<InfDevice> *devices);
// A driver package is a few kilobytes; a bigger file is no package of ours and is not read.
constexpr size_t kMaxInfFileSize = 1 << 20;
// The file's text: a regular file of at most kMaxInfFileSize bytes, never waited on (a FIFO or a
// device at its name); false with errno set (see ReadBoundedFile).
bool InfReadText(const char *path, std::string *text);
// Reads the file first (InfReadText): -2 when it cannot be read (errno tells why).
int InfReadDevices(const char *path, std::vector<InfDevice> *devices);

// <VUROVA2_DRIVER_STORE> (default /var/lib/vurova2/driver-store): the copies of installed
// driver packages.
std::string DriverStoreFolder();

}  // namespace win32impl
