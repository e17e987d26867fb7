#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "win32/sysfs.h"

namespace win32impl {
namespace {

// Instance ids must stay within the 199 characters a device-id buffer of 200 holds; a serial or
// product text longer than this is not what a real device reports.
constexpr size_t kMaxSerialLength = 126;
constexpr size_t kMaxProductLength = 126;
constexpr int kMaxLevelsToUsbInterface = 3;

bool Canonical(const std::string &path, std::string *resolved) {
  char *real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  resolved->assign(real);
  std::free(real);
  return true;
}

bool IsDirectory(const std::string &path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

bool IsTtyName(const std::string &name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.' || c == ':';
    if (!ok) return false;
  }
  return true;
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

std::string PrintableText(const std::string &text, size_t limit) {
  std::string result;
  for (unsigned char c : text) {
    if (result.size() == limit) break;
    result.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
  }
  return Trimmed(result);
}

std::string IdComponent(const std::string &text) {
  std::string result;
  for (unsigned char c : text) {
    if (result.size() == 48) break;
    if (c >= 'a' && c <= 'z') result.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':')
      result.push_back(static_cast<char>(c));
    else
      result.push_back('_');
  }
  return result;
}

struct Candidate {
  SysfsPort port;
  std::string usbFolder;       // empty for a non-USB port
  std::string interfaceNumber; // "00" etc., for telling apart several ttys of one USB device
};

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

bool DescribeUsb(const std::string &interfaceFolder, Candidate *candidate) {
  std::string usbFolder = Parent(interfaceFolder);
  std::string vendorText, productIdText;
  unsigned vendor = 0, product = 0;
  if (!ReadSysfsText(usbFolder + "/idVendor", &vendorText) || !ParseUsbId(vendorText, &vendor)) return false;
  if (!ReadSysfsText(usbFolder + "/idProduct", &productIdText) || !ParseUsbId(productIdText, &product))
    return false;
  std::string serial, productName, manufacturer;
  if (ReadSysfsText(usbFolder + "/serial", &serial)) serial = Trimmed(serial);
  std::string instance = UsableSerial(serial) ? serial : Basename(usbFolder);
  if (!UsableSerial(serial) && !UsablePortPath(instance)) return false;
  if (ReadSysfsText(usbFolder + "/product", &productName)) productName = PrintableText(productName, kMaxProductLength);
  if (productName.empty()) productName = "USB Serial Device";
  if (ReadSysfsText(usbFolder + "/manufacturer", &manufacturer))
    manufacturer = PrintableText(manufacturer, kMaxProductLength);

  char id[64];
  std::snprintf(id, sizeof(id), "USB\\VID_%04X&PID_%04X", vendor, product);
  candidate->port.instanceId = std::string(id) + "\\" + instance;
  candidate->port.description = productName;
  candidate->port.manufacturer = manufacturer;
  candidate->port.usb = true;
  candidate->usbFolder = usbFolder;
  candidate->interfaceNumber = InterfaceNumberOf(interfaceFolder);
  return true;
}

bool DescribeTty(const std::string &classFolder, const std::string &devicesRoot, const std::string &name,
                 Candidate *candidate) {
  std::string ttyFolder, deviceFolder;
  if (!Canonical(classFolder + "/" + name, &ttyFolder) || !IsDirectory(ttyFolder)) return false;
  if (!HasDeviceNumber(ttyFolder)) return false;
  // Virtual terminals, pseudo-terminals and the console have no device behind them.
  if (!Canonical(ttyFolder + "/device", &deviceFolder) || !IsDirectory(deviceFolder)) return false;
  if (!IsWithin(deviceFolder, devicesRoot)) return false;
  if (IsPhantomLegacyPort(ttyFolder, deviceFolder)) return false;

  candidate->port.ttyName = name;
  std::string folder = deviceFolder;
  // An ACM tty's device is the USB interface; a USB-serial adapter's is a port one level below.
  for (int level = 0; level < kMaxLevelsToUsbInterface && IsWithin(folder, devicesRoot); ++level) {
    if (IsUsbInterfaceName(Basename(folder))) return DescribeUsb(folder, candidate);
    folder = Parent(folder);
  }

  std::string subsystem = LinkTargetName(deviceFolder + "/subsystem");
  // A USB device whose identity could not be read is left out, not shown as another kind of port.
  if (subsystem.empty() || subsystem == "usb" || subsystem == "usb-serial") return false;
  candidate->port.instanceId =
      IdComponent(subsystem) + "\\" + IdComponent(Basename(deviceFolder)) + "\\" + IdComponent(name);
  candidate->port.description = "Communications Port";
  candidate->port.usb = false;
  return true;
}

}  // namespace

std::vector<SysfsPort> ScanSysfsPorts() {
  std::vector<SysfsPort> ports;
  std::string root;
  if (!Canonical(SysfsRoot(), &root)) return ports;
  std::string classFolder = root + "/class/tty";
  std::string devicesRoot = root + "/devices";
  // The class folder's entries point into devices/, which may itself be reached through links.
  std::string resolvedDevices;
  if (Canonical(devicesRoot, &resolvedDevices)) devicesRoot = resolvedDevices;

  DIR *dir = ::opendir(classFolder.c_str());
  if (dir == nullptr) return ports;
  std::vector<std::string> names;
  while (struct dirent *entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (IsTtyName(name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());

  std::vector<Candidate> candidates;
  for (const std::string &name : names) {
    Candidate candidate;
    if (DescribeTty(classFolder, devicesRoot, name, &candidate)) candidates.push_back(std::move(candidate));
  }

  // A USB device with several serial interfaces shows one device per interface, as Windows
  // names the functions of a composite device.
  std::map<std::string, int> ttysPerUsbDevice;
  for (const Candidate &candidate : candidates) {
    if (candidate.port.usb) ++ttysPerUsbDevice[candidate.usbFolder];
  }
  std::map<std::string, int> seenIds;
  for (Candidate &candidate : candidates) {
    if (candidate.port.usb && ttysPerUsbDevice[candidate.usbFolder] > 1) {
      std::string &id = candidate.port.instanceId;
      size_t lastSlash = id.find_last_of('\\');
      id.insert(lastSlash, "&MI_" + candidate.interfaceNumber);
    }
    // Two ttys with one identity cannot both own a COM number; the first keeps it.
    if (seenIds[candidate.port.instanceId]++ > 0) continue;
    ports.push_back(std::move(candidate.port));
  }
  return ports;
}

}  // namespace win32impl
