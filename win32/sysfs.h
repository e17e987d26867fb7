// Internal to win32/: the serial ports sysfs shows, read fresh at every call (a key that
// re-enumerates may come back under another tty name, so nothing here is cached).
#pragma once
#include <string>
#include <vector>

namespace win32impl {

// <VUROVA2_SYSFS_ROOT> (default /sys) and <VUROVA2_DEV_ROOT> (default /dev).
std::string SysfsRoot();
std::string DevRoot();

struct SysfsPort {
  std::string ttyName;       // e.g. ttyACM0; the node is <DevRoot()>/<ttyName>
  std::string instanceId;    // e.g. USB\VID_1209&PID_0007\1-2
  std::string description;   // the USB product string, or "Communications Port"
  std::string manufacturer;  // may be empty
  bool usb = false;
};

// Every tty with real hardware behind it, ordered by tty name. Entries that cannot be read
// completely are left out rather than listed with a guessed identity.
std::vector<SysfsPort> ScanSysfsPorts();

// Contents of a small regular file, or false (missing, not a regular file, unreadable).
bool ReadSysfsText(const std::string &path, std::string *text);
// Exactly four hexadecimal digits (either case), surrounding blanks and the newline allowed.
bool ParseUsbId(const std::string &text, unsigned *value);

}  // namespace win32impl
