// A fake sysfs and /dev tree laid out as Linux shows USB serial devices, for tests and demos.
// Uses POSIX directly: the simulator stands outside the program's layers.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace keysim {

struct UsbSerialIdentity {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial;  // empty: the device has no serial-number file
  std::string product = "REDere Zud 2.0";
  std::string manufacturer = "Quillon Labs";
  std::string usbPortPath;  // e.g. "1-2"; empty: the tree picks a free one
};

class FakeDeviceTree {
 public:
  // Creates a fresh temporary root with sys/, dev/ and an empty driver-store/ below it. With
  // exportEnvironment the process's VUROVA2_SYSFS_ROOT, VUROVA2_DEV_ROOT and
  // VUROVA2_DRIVER_STORE point at it until destruction, so no package installed on the host
  // changes what a test sees.
  explicit FakeDeviceTree(bool exportEnvironment = true);
  ~FakeDeviceTree();
  FakeDeviceTree(const FakeDeviceTree &) = delete;
  FakeDeviceTree &operator=(const FakeDeviceTree &) = delete;

  const std::string &root() const { return m_root; }
  std::string sysRoot() const { return m_root + "/sys"; }
  std::string devRoot() const { return m_root + "/dev"; }
  std::string driverStore() const { return m_root + "/driver-store"; }

  // A USB CDC-ACM tty (ttyACM<n>, the lowest free n) whose device node links to nodeTarget.
  // Returns the tty name, or "" on failure.
  std::string addUsbAcm(const UsbSerialIdentity &identity, const std::string &nodeTarget);
  // A USB-serial adapter's tty (ttyUSB<n>), one level lower under its usb-serial port.
  std::string addUsbSerialAdapter(const UsbSerialIdentity &identity, const std::string &nodeTarget);
  // A legacy 8250 port with no hardware behind it (ttyS<n>); enumeration must leave it out.
  void addLegacyPort(int index);
  // A virtual terminal, pseudo-terminal master or console (tty0, ptmx ...) as every Linux host
  // has dozens of: a class entry into devices/virtual with no device behind it.
  void addVirtualTty(const std::string &ttyName);
  // Removes the tty's class entry, its device folders and its node, as an unplug does.
  void removeTty(const std::string &ttyName);
  // A USB port path (such as "1-3") that no device of this tree uses or has reserved; a device
  // that keeps it comes back at the same place after an unplug.
  std::string reserveUsbPortPath();
  // Drops the record of a reserved path whose device is gone for good (a soak makes thousands);
  // no path is handed out twice all the same.
  void releaseUsbPortPath(const std::string &path);
  // The folder of the USB device (or legacy port) behind a tty, for tests that spoil a tree.
  std::string deviceFolderOf(const std::string &ttyName) const;

 private:
  std::string m_root;
  bool m_exported = false;
  std::string m_savedSys, m_savedDev, m_savedStore;
  bool m_hadSys = false, m_hadDev = false, m_hadStore = false;
  int m_nextUsbPort = 2;
  int m_nextDevnum = 2;  // as a bus numbers its devices: a new number at every plug
  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_folders;  // tty name -> folder removed with it
  std::map<std::string, bool> m_reservedPorts;   // USB port paths handed out

  std::string addUsbTty(const UsbSerialIdentity &identity, const std::string &nodeTarget, bool adapter);
  std::string freeTtyName(const std::string &prefix) const;
  std::string claimPortPath(const std::string &wanted);
};

}  // namespace keysim
