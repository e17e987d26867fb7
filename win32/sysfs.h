// Internal to win32/: the serial ports sysfs shows. What a pass learns of each class/tty entry is
// kept while the entry stays and is still the same device, so a pass walks only new entries.
#pragma once
#include <string>
#include <vector>

namespace win32impl {

// <VUROVA2_SYSFS_ROOT> (default /sys), <VUROVA2_DEV_ROOT> (default /dev) and
// <VUROVA2_PROC_ROOT> (default /proc).
std::string SysfsRoot();
std::string DevRoot();
std::string ProcRoot();

struct SysfsPort {
  std::string ttyName;       // e.g. ttyACM0; the node is <DevRoot()>/<ttyName>
  std::string instanceId;    // e.g. USB\VID_1209&PID_0007\1-2
  std::string hardwareId;    // e.g. USB\VID_1209&PID_0007 (&MI_01 for a second function); USB only
  std::string description;   // the USB product string (made safe), or "Communications Port"
  std::string manufacturer;  // made safe; may be empty
  bool usb = false;
};

// Every tty with real hardware behind it, ordered by tty name. Entries that cannot be read
// completely are left out rather than listed with a guessed identity. Each call answers as a
// fresh walk would: an entry is reused only while its directory entry is the same one and, for a
// USB port, its device still has the bus device number it had (a replug always gets a new one).
std::vector<SysfsPort> ScanSysfsPorts();
// Drops what earlier calls learned, so the next call walks every entry.
void ForgetSysfsPorts();

// The path with every link and "." / ".." resolved, or false when some part of it is missing.
bool CanonicalPath(const std::string &path, std::string *resolved);

// Contents of a small regular file, or false (missing, not a regular file, unreadable, longer
// than the page an attribute can fill).
bool ReadSysfsText(const std::string &path, std::string *text);
// The same for a path relative to an open folder (AT_FDCWD: the working folder).
bool ReadSysfsTextAt(int folderFd, const std::string &path, std::string *text);
// Exactly four hexadecimal digits (either case), surrounding blanks and the newline allowed.
bool ParseUsbId(const std::string &text, unsigned *value);

}  // namespace win32impl
