/*
 * Builds a sys and dev tree in a fresh temporary folder, shaped like the Linux sysfs view of USB
 * and legacy serial ports, and can point the program's root variables at it. The constructor lays
 * down the bus and driver folders. The add methods build a device's folders and links from the
 * bottom up and publish its class/tty entry last; removeTty undoes this in reverse, with m_folders
 * recording what to delete for each tty. Port paths and tty names are chosen from what already
 * exists on disk plus m_reservedPorts. Public methods take m_lock, and the private helpers expect
 * it held.
 */
#include "keysim/device_tree.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace keysim {
namespace {

constexpr const char *kUsbHost = "devices/pci0000:00/0000:00:14.0/usb1";

// Truncates and writes. It returns true only if the stream stayed good, which is what callers
// chain with &&.
bool WriteText(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Links are relative, as sysfs makes them, so the tree can be read from anywhere.
bool LinkTo(const fs::path &link, const fs::path &target) {
  std::error_code error;
  // For interface/tty/ttyACM0/device pointing at the interface, relative gives ../.., which the
  // next step turns into ../../../1-2:1.0.
  fs::path relative = fs::relative(target, link.parent_path(), error);
  if (error) return false;
  // sysfs names an ancestor by climbing to its parent and stepping back down (../../../1-2:1.0).
  if (!relative.empty() && relative.filename() == "..") relative = relative / ".." / target.filename();
  fs::create_symlink(relative, link, error);
  return !error;
}

std::string Hex4(uint16_t value) {
  char text[8];
  // Four lower-case hex digits and a newline, as sysfs shows ids: 0x1D6B becomes "1d6b" and a
  // newline, and the eight-byte buffer holds that plus the terminator.
  std::snprintf(text, sizeof(text), "%04x\n", value);
  return text;
}

// Puts a variable back as the constructor found it: the saved value, or unset if it was absent.
void SetOrRestore(const char *name, bool had, const std::string &value) {
  if (had)
    ::setenv(name, value.c_str(), 1);
  else
    ::unsetenv(name);
}

}  // namespace

FakeDeviceTree::FakeDeviceTree(bool exportEnvironment) {
  std::string pattern = (fs::temp_directory_path() / "vurova2-devtree-XXXXXX").string();
  std::string buffer = pattern;
  // mkdtemp replaces the XXXXXX in place. On failure m_root stays empty and every method does
  // nothing or returns an empty result.
  if (::mkdtemp(buffer.data()) != nullptr) m_root = buffer;
  if (m_root.empty()) return;
  fs::path sys = sysRoot();
  std::error_code error;
  for (const char *folder : {"class/tty", "bus/usb/drivers/cdc_acm", "bus/usb/drivers/ftdi_sio",
                             "bus/usb-serial/drivers/ftdi_sio", "bus/platform/drivers/serial8250", kUsbHost}) {
    fs::create_directories(sys / folder, error);
  }
  fs::create_directories(devRoot(), error);
  fs::create_directories(driverStore(), error);
  WriteText(sys / kUsbHost / "idVendor", "1d6b\n");  // the root hub
  WriteText(sys / kUsbHost / "idProduct", "0002\n");
  if (exportEnvironment) {
    // Both the value and whether each variable existed are kept, so the destructor can leave an
    // absent variable unset.
    const char *oldSys = std::getenv("VUROVA2_SYSFS_ROOT");
    const char *oldDev = std::getenv("VUROVA2_DEV_ROOT");
    const char *oldStore = std::getenv("VUROVA2_DRIVER_STORE");
    m_hadSys = oldSys != nullptr;
    m_hadDev = oldDev != nullptr;
    m_hadStore = oldStore != nullptr;
    if (m_hadSys) m_savedSys = oldSys;
    if (m_hadDev) m_savedDev = oldDev;
    if (m_hadStore) m_savedStore = oldStore;
    ::setenv("VUROVA2_SYSFS_ROOT", sysRoot().c_str(), 1);
    ::setenv("VUROVA2_DEV_ROOT", devRoot().c_str(), 1);
    ::setenv("VUROVA2_DRIVER_STORE", driverStore().c_str(), 1);
    m_exported = true;
  }
}

FakeDeviceTree::~FakeDeviceTree() {
  if (m_exported) {
    SetOrRestore("VUROVA2_SYSFS_ROOT", m_hadSys, m_savedSys);
    SetOrRestore("VUROVA2_DEV_ROOT", m_hadDev, m_savedDev);
    SetOrRestore("VUROVA2_DRIVER_STORE", m_hadStore, m_savedStore);
  }
  if (!m_root.empty()) {
    std::error_code error;
    fs::remove_all(m_root, error);
  }
}

std::string FakeDeviceTree::freeTtyName(const std::string &prefix) const {
  for (int index = 0;; ++index) {
    std::string name = prefix + std::to_string(index);
    std::error_code error;
    // symlink_status counts even a dangling class link as taken. The loop returns the lowest free
    // index, for example ttyACM1 when only ttyACM0 exists.
    if (!fs::exists(fs::symlink_status(fs::path(sysRoot()) / "class/tty" / name, error))) return name;
  }
}

// The caller holds m_lock. A wanted path is refused only when its folder exists, so a path
// reserved earlier can be claimed again by its device.
std::string FakeDeviceTree::claimPortPath(const std::string &wanted) {
  fs::path host = fs::path(sysRoot()) / kUsbHost;
  if (!wanted.empty()) {
    if (fs::exists(host / wanted)) return "";
    m_reservedPorts[wanted] = true;
    return wanted;
  }
  for (;; ++m_nextUsbPort) {
    std::string path = "1-" + std::to_string(m_nextUsbPort);
    if (!m_reservedPorts.count(path) && !fs::exists(host / path)) {
      m_reservedPorts[path] = true;
      // The counter moves past every path it returns and never goes back, so a released path is
      // not handed out again.
      ++m_nextUsbPort;
      return path;
    }
  }
}

std::string FakeDeviceTree::reserveUsbPortPath() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_root.empty()) return "";
  return claimPortPath("");
}

void FakeDeviceTree::releaseUsbPortPath(const std::string &path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_reservedPorts.erase(path);
}

std::string FakeDeviceTree::addUsbTty(const UsbSerialIdentity &identity, const std::string &nodeTarget, bool adapter) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_root.empty()) return "";
  std::string port = claimPortPath(identity.usbPortPath);
  if (port.empty()) return "";
  std::string tty = freeTtyName(adapter ? "ttyUSB" : "ttyACM");
  // After 127 the next number is 2.
  int devnum = m_nextDevnum;
  m_nextDevnum = m_nextDevnum >= 127 ? 2 : m_nextDevnum + 1;
  fs::path sys = sysRoot();
  fs::path usbDevice = sys / kUsbHost / port;
  fs::path interface = usbDevice / (port + ":1.0");
  std::error_code error;
  fs::create_directories(interface, error);
  if (error) return "";

  // The chain stops at the first failed write or link, and ok then skips every later step and
  // leads to the cleanup below.
  bool ok = WriteText(usbDevice / "idVendor", Hex4(identity.vendorId)) &&
            WriteText(usbDevice / "idProduct", Hex4(identity.productId)) &&
            WriteText(usbDevice / "product", identity.product + "\n") &&
            WriteText(usbDevice / "manufacturer", identity.manufacturer + "\n") &&
            WriteText(usbDevice / "busnum", "1\n") && WriteText(usbDevice / "bNumInterfaces", " 1\n") &&
            WriteText(usbDevice / "devnum", std::to_string(devnum) + "\n") &&
            LinkTo(usbDevice / "subsystem", sys / "bus/usb");
  if (!identity.serial.empty()) ok = ok && WriteText(usbDevice / "serial", identity.serial + "\n");
  ok = ok && WriteText(interface / "bInterfaceNumber", "00\n") && LinkTo(interface / "subsystem", sys / "bus/usb") &&
       LinkTo(interface / "driver", sys / (adapter ? "bus/usb/drivers/ftdi_sio" : "bus/usb/drivers/cdc_acm"));

  // An adapter's tty hangs below its usb-serial port; an ACM tty straight below the interface.
  fs::path parent = interface;
  // For ttyUSB0 the tty folder becomes interface/ttyUSB0/tty/ttyUSB0, and its device link points
  // at interface/ttyUSB0.
  if (adapter) {
    parent = interface / tty;
    fs::create_directories(parent, error);
    ok = ok && !error && LinkTo(parent / "subsystem", sys / "bus/usb-serial") &&
         LinkTo(parent / "driver", sys / "bus/usb-serial/drivers/ftdi_sio");
  }
  fs::path ttyFolder = parent / "tty" / tty;
  fs::create_directories(ttyFolder, error);
  // ttyACM3 gives minor 3, so dev reads 166:3, or 188:3 for ttyUSB3.
  int minor = std::atoi(tty.c_str() + 6);  // after "ttyACM" or "ttyUSB"
  ok = ok && !error && WriteText(ttyFolder / "dev", (adapter ? "188:" : "166:") + std::to_string(minor) + "\n") &&
       LinkTo(ttyFolder / "device", parent) && LinkTo(ttyFolder / "subsystem", sys / "class/tty");
  if (ok) {
    fs::create_symlink(nodeTarget, fs::path(devRoot()) / tty, error);
    ok = !error;
  }
  // The class entry comes last: a scan never sees a half-built device.
  ok = ok && LinkTo(sys / "class/tty" / tty, ttyFolder);
  // The cleanup removes the device folder and the node. The class link is the last step, so it
  // never exists when ok is false.
  if (!ok) {
    fs::remove_all(usbDevice, error);
    fs::remove(fs::path(devRoot()) / tty, error);
    return "";
  }
  // removeTty deletes the whole USB device folder recorded here, not just the tty.
  m_folders[tty] = usbDevice.string();
  return tty;
}

std::string FakeDeviceTree::addUsbAcm(const UsbSerialIdentity &identity, const std::string &nodeTarget) {
  return addUsbTty(identity, nodeTarget, false);
}

std::string FakeDeviceTree::addUsbSerialAdapter(const UsbSerialIdentity &identity, const std::string &nodeTarget) {
  return addUsbTty(identity, nodeTarget, true);
}

void FakeDeviceTree::addLegacyPort(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_root.empty()) return;
  fs::path sys = sysRoot();
  fs::path device = sys / "devices/platform/serial8250";
  std::string tty = "ttyS" + std::to_string(index);
  fs::path ttyFolder = device / "tty" / tty;
  std::error_code error;
  fs::create_directories(ttyFolder, error);
  // All legacy ports share the serial8250 device folder, whose driver and subsystem links are made
  // once, by the first port.
  if (!fs::exists(fs::symlink_status(device / "driver", error))) {
    LinkTo(device / "driver", sys / "bus/platform/drivers/serial8250");
    LinkTo(device / "subsystem", sys / "bus/platform");
  }
  // ttyS<n> gets 4:(64+n), for example 4:65 for ttyS1; failures of these writes and links are
  // ignored.
  WriteText(ttyFolder / "dev", "4:" + std::to_string(64 + index) + "\n");
  WriteText(ttyFolder / "type", "0\n");
  LinkTo(ttyFolder / "device", device);
  LinkTo(ttyFolder / "subsystem", sys / "class/tty");
  LinkTo(sys / "class/tty" / tty, ttyFolder);
  // Only this port's tty folder is recorded, so removing it leaves the shared platform folder for
  // the other ports.
  m_folders[tty] = ttyFolder.string();
}

void FakeDeviceTree::addVirtualTty(const std::string &ttyName) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_root.empty() || ttyName.empty()) return;
  fs::path sys = sysRoot();
  fs::path ttyFolder = sys / "devices/virtual/tty" / ttyName;
  std::error_code error;
  fs::create_directories(ttyFolder, error);
  // The index just past the last non-digit: tty63 gives minor 63, and ptmx has no trailing digits
  // and gets 0. An all-digit name yields npos + 1, which is 0, and is read whole.
  size_t digits = ttyName.find_last_not_of("0123456789") + 1;
  int minor = digits < ttyName.size() ? std::atoi(ttyName.c_str() + digits) % 256 : 0;
  WriteText(ttyFolder / "dev", "4:" + std::to_string(minor) + "\n");
  LinkTo(ttyFolder / "subsystem", sys / "class/tty");
  LinkTo(sys / "class/tty" / ttyName, ttyFolder);
  m_folders[ttyName] = ttyFolder.string();
}

void FakeDeviceTree::removeTty(const std::string &ttyName) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_root.empty() || ttyName.empty()) return;
  std::error_code error;
  // The class entry goes first, so a scan never follows it into a half-removed device.
  fs::remove(fs::path(sysRoot()) / "class/tty" / ttyName, error);
  auto found = m_folders.find(ttyName);
  if (found != m_folders.end()) {
    fs::remove_all(found->second, error);
    m_folders.erase(found);
  }
  fs::remove(fs::path(devRoot()) / ttyName, error);
}

std::string FakeDeviceTree::deviceFolderOf(const std::string &ttyName) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_folders.find(ttyName);
  return found == m_folders.end() ? "" : found->second;
}

}  // namespace keysim
