// What one class/tty entry is: a virtual tty, a USB serial port, another port, or nothing usable.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/device_text.h"
#include "win32/sysfs_entry.h"

namespace win32impl {
namespace {

// Instance ids must stay within the 199 characters a device-id buffer of 200 holds; a serial or
// product text longer than this is not what a real device reports.
constexpr size_t kMaxSerialLength = 126;
constexpr size_t kMaxProductLength = 126;
constexpr int kMaxLevelsToUsbInterface = 3;
constexpr size_t kDevnumLength = 32;

bool IsDirectory(const std::string &path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "." and ".." taken out of an absolute path, without looking at the file system.
std::string Lexical(const std::string &path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string &part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// The canonical path of a folder. realpath reads every component as a possible link; sysfs
// folders are real directories, so one look that the path holds no link at all settles it (then
// taking out ".." by hand gives the same path). A path with a link in it, or a kernel without
// that look, goes the long way.
bool CanonicalFolder(const std::string &path, std::string *resolved) {
#ifdef SYS_openat2
  struct open_how how;
  std::memset(&how, 0, sizeof how);
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) {
    ::close(static_cast<int>(fd));
    *resolved = Lexical(path);
    return true;
  }
  // A missing or non-folder path is settled; anything else (a link on the way, an older kernel) is not.
  if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return false;
#endif
  return CanonicalPath(path, resolved) && IsDirectory(*resolved);
}

std::string Basename(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsWithin(const std::string &path, const std::string &root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The name a link points at, without following it further (driver and subsystem links).
std::string LinkTargetName(const std::string &link) {
  char target[PATH_MAX];
  ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
  if (length <= 0) return "";
  target[length] = '\0';
  return Basename(target);
}

std::string Trimmed(const std::string &text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ' ||
                         text[end - 1] == '\t' || text[end - 1] == '\0'))
    --end;
  return text.substr(begin, end - begin);
}

// A tty's dev attribute is "major:minor"; anything else in class/tty is not a tty.
bool HasDeviceNumber(const std::string &ttyFolder) {
  std::string text;
  if (!ReadSysfsText(ttyFolder + "/dev", &text)) return false;
  text = Trimmed(text);
  unsigned major = 0, minor = 0;
  char extra = 0;
  return std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &extra) == 2;
}

// A serial number Windows would accept as the instance part of the id.
bool UsableSerial(const std::string &serial) {
  if (serial.empty() || serial.size() > kMaxSerialLength) return false;
  for (unsigned char c : serial) {
    if (c <= 0x20 || c >= 0x7F || c == '\\' || c == ',') return false;
  }
  return true;
}

bool UsablePortPath(const std::string &path) {
  if (path.empty() || path.size() > 32 || path[0] < '0' || path[0] > '9') return false;
  for (char c : path) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string IdComponent(const std::string &text) {
  std::string result;
  for (unsigned char c : text) {
    if (result.size() == 48) break;
    if (c >= 'a' && c <= 'z')
      result.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':')
      result.push_back(static_cast<char>(c));
    else
      result.push_back('_');
  }
  return result;
}

// Legacy 8250 ports exist for every possible UART; a port type of 0 means none was found.
bool IsPhantomLegacyPort(const std::string &ttyFolder, const std::string &deviceFolder) {
  std::string type;
  bool hasType = ReadSysfsText(ttyFolder + "/type", &type);
  if (hasType && Trimmed(type) == "0") return true;
  return !hasType && LinkTargetName(deviceFolder + "/driver") == "serial8250";
}

// A USB interface folder is named <port path>:<configuration>.<interface>, e.g. 1-2:1.0 or
// 3-1.4:1.2; PCI folders such as 0000:00:14.0 have no port path before the colon.
bool IsUsbInterfaceName(const std::string &name) {
  size_t colon = name.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string port = name.substr(0, colon), rest = name.substr(colon + 1);
  if (port.find('-') == std::string::npos) return false;
  for (char c : port) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  size_t dot = rest.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == rest.size()) return false;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i != dot && (rest[i] < '0' || rest[i] > '9')) return false;
  }
  return true;
}

std::string InterfaceNumberOf(const std::string &interfaceFolder) {
  std::string name = Basename(interfaceFolder);
  int number = std::atoi(name.c_str() + name.find_last_of('.') + 1);
  char text[8];
  std::snprintf(text, sizeof(text), "%02X", static_cast<unsigned>(number) & 0xFFu);
  return text;
}

bool DescribeUsbFolder(int folder, const std::string &usbFolder, TtyEntry *candidate);

bool DescribeUsb(const std::string &interfaceFolder, TtyEntry *candidate) {
  std::string usbFolder = Parent(interfaceFolder);
  // Its attributes are read relative to the folder: one lookup each instead of the whole path.
  int folder = ::open(usbFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool described = DescribeUsbFolder(folder, usbFolder, candidate);
  ::close(folder);
  if (!described) return false;
  candidate->interfaceNumber = InterfaceNumberOf(interfaceFolder);
  return true;
}

bool DescribeUsbFolder(int folder, const std::string &usbFolder, TtyEntry *candidate) {
  std::string vendorText, productIdText;
  unsigned vendor = 0, product = 0;
  if (!ReadSysfsTextAt(folder, "idVendor", &vendorText) || !ParseUsbId(vendorText, &vendor)) return false;
  if (!ReadSysfsTextAt(folder, "idProduct", &productIdText) || !ParseUsbId(productIdText, &product)) return false;
  std::string serial, productName, manufacturer;
  if (ReadSysfsTextAt(folder, "serial", &serial)) serial = Trimmed(serial);
  std::string instance = UsableSerial(serial) ? serial : Basename(usbFolder);
  if (!UsableSerial(serial) && !UsablePortPath(instance)) return false;
  if (ReadSysfsTextAt(folder, "product", &productName)) productName = DeviceText(productName, kMaxProductLength);
  if (productName.empty()) productName = "USB Serial Device";
  if (ReadSysfsTextAt(folder, "manufacturer", &manufacturer))
    manufacturer = DeviceText(manufacturer, kMaxProductLength);

  char id[64];
  std::snprintf(id, sizeof(id), "USB\\VID_%04X&PID_%04X", vendor, product);
  candidate->port.hardwareId = id;
  candidate->port.instanceId = std::string(id) + "\\" + instance;
  candidate->port.description = productName;
  candidate->port.manufacturer = manufacturer;
  candidate->port.usb = true;
  candidate->usbFolder = usbFolder;
  std::string devnum;
  if (ReadSysfsTextAt(folder, "devnum", &devnum)) candidate->devnum = devnum.substr(0, kDevnumLength);
  return true;
}

// Virtual terminals, pseudo-terminals and the console all live under devices/virtual, which the
// class entry's own link shows without resolving anything.
bool LinksToVirtualDevice(const std::string &target) {
  size_t at = target.find("devices/virtual/");
  return at != std::string::npos && (at == 0 || target[at - 1] == '/');
}

// A link's target read from the link itself; relative targets are joined to its folder.
bool LinkTarget(int folderFd, const std::string &folder, const std::string &name, std::string *path) {
  char target[PATH_MAX];
  ssize_t length = ::readlinkat(folderFd, name.c_str(), target, sizeof(target) - 1);
  if (length <= 0) return false;
  std::string text(target, static_cast<size_t>(length));
  *path = text[0] == '/' ? text : folder + "/" + text;
  return true;
}

// linkPath: where the class entry points, or empty when the entry is no link.
bool DescribeTty(const std::string &classFolder, const std::string &devicesRoot, const std::string &name,
                 const std::string &linkPath, TtyEntry *candidate) {
  std::string ttyFolder, deviceFolder, devicePath;
  if (!CanonicalFolder(linkPath.empty() ? classFolder + "/" + name : linkPath, &ttyFolder)) return false;
  if (!HasDeviceNumber(ttyFolder)) return false;
  // Virtual terminals, pseudo-terminals and the console have no device behind them.
  if (!LinkTarget(AT_FDCWD, ttyFolder, ttyFolder + "/device", &devicePath)) devicePath = ttyFolder + "/device";
  if (!CanonicalFolder(devicePath, &deviceFolder)) return false;
  if (!IsWithin(deviceFolder, devicesRoot)) return false;

  candidate->port.ttyName = name;
  std::string folder = deviceFolder;
  // An ACM tty's device is the USB interface; a USB-serial adapter's is a port one level below.
  for (int level = 0; level < kMaxLevelsToUsbInterface && IsWithin(folder, devicesRoot); ++level) {
    if (IsUsbInterfaceName(Basename(folder))) {
      if (DescribeUsb(folder, candidate)) return true;
      candidate->kind = TtyEntryKind::kRetry;
      return false;
    }
    folder = Parent(folder);
  }
  if (IsPhantomLegacyPort(ttyFolder, deviceFolder)) return false;

  std::string subsystem = LinkTargetName(deviceFolder + "/subsystem");
  // A USB device whose identity could not be read is left out, not shown as another kind of port.
  if (subsystem == "usb" || subsystem == "usb-serial") candidate->kind = TtyEntryKind::kRetry;
  if (subsystem.empty() || subsystem == "usb" || subsystem == "usb-serial") return false;
  candidate->port.instanceId =
      IdComponent(subsystem) + "\\" + IdComponent(Basename(deviceFolder)) + "\\" + IdComponent(name);
  candidate->port.description = "Communications Port";
  candidate->port.usb = false;
  return true;
}

}  // namespace

TtyEntry JudgeTtyEntry(int classFd, const std::string &classFolder, const std::string &devicesRoot,
                       const std::string &name) {
  TtyEntry entry;
  std::string linkPath;
  if (LinkTarget(classFd, classFolder, name, &linkPath)) {
    if (LinksToVirtualDevice(linkPath)) return entry;
  } else if (errno != EINVAL) {
    // Gone while we looked, or unreadable for now: nothing to keep.
    entry.kind = TtyEntryKind::kRetry;
    return entry;
  }
  if (DescribeTty(classFolder, devicesRoot, name, linkPath, &entry)) {
    entry.kind = TtyEntryKind::kPort;
  } else {
    TtyEntryKind kind = entry.kind;
    entry = TtyEntry();
    entry.kind = kind;
  }
  return entry;
}

bool ReadUsbDevnum(const std::string &usbFolder, std::string *devnum) {
  return ReadUsbDevnumAt(AT_FDCWD, usbFolder + "/devnum", devnum);
}

bool ReadUsbDevnumAt(int folderFd, const std::string &path, std::string *devnum) {
  int fd = ::openat(folderFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // A device number is at most three digits; a longer file is cut, which still tells a change.
  char buffer[kDevnumLength];
  ssize_t got = ::read(fd, buffer, sizeof(buffer));
  ::close(fd);
  if (got <= 0) return false;
  devnum->assign(buffer, static_cast<size_t>(got));
  return true;
}

}  // namespace win32impl
