// Internal to win32/: what one class/tty entry is, as sysfs shows it now. The scan keeps these
// verdicts between passes.
#pragma once
#include <string>

#include "win32/sysfs.h"

namespace win32impl {

enum class TtyEntryKind {
  kSkip,   // no serial port, and nothing about it changes while the entry stays
  kPort,   // a port; a USB one is checked against its devnum at every pass
  kRetry,  // a USB device whose identity could not be read yet: judged again at every pass
};

struct TtyEntry {
  TtyEntryKind kind = TtyEntryKind::kSkip;
  SysfsPort port;
  std::string usbFolder;        // USB: the device folder, telling apart the functions of one device
  std::string interfaceNumber;  // USB: "00", "01" ...
  std::string devnum;           // USB: the device number on its bus when judged; empty if unreadable
};

// classFolder (open as classFd) and devicesRoot are canonical. Virtual ttys are told by their
// link alone.
TtyEntry JudgeTtyEntry(int classFd, const std::string &classFolder, const std::string &devicesRoot,
                       const std::string &name);
// The devnum file of a USB device folder, or false when it cannot be read (the device is gone).
bool ReadUsbDevnum(const std::string &usbFolder, std::string *devnum);
// The same, path relative to an open folder (the device folder itself: "devnum").
bool ReadUsbDevnumAt(int folderFd, const std::string &path, std::string *devnum);

}  // namespace win32impl
