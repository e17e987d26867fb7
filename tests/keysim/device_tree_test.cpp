/*
 * Checks FakeDeviceTree, a directory tree that imitates sysfs and a dev folder for USB serial
 * devices. It covers the symlinks and attribute files a tty needs so it can be found by vendor,
 * product and serial, the numbering of tty names and USB port paths, removal and reuse, and the
 * environment variables that point at the tree while it exists. Each test builds its own tree and
 * reads it back through link targets, canonical paths and file contents. The destructor removes
 * the tree and restores the previous environment.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "keysim/device_tree.h"

namespace {

namespace fs = std::filesystem;

// Returns the link target unresolved, so the tests compare relative targets character for
// character.
std::string LinkOf(const fs::path &path) { return fs::read_symlink(path).string(); }

// Reads the whole file, trailing newline included, which is why the expected texts end in "\n".
std::string TextOf(const fs::path &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

keysim::UsbSerialIdentity Key(const std::string &serial) {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = 0x1209;
  identity.productId = 0x0007;
  identity.serial = serial;
  return identity;
}

TEST(DeviceTree, AcmDeviceMirrorsTheSysfsLayout) {
  keysim::FakeDeviceTree tree;
  // The first ACM device is ttyACM0 at port 1-2. Its class/tty link climbs two folders from
  // class/tty up to the sysfs root.
  ASSERT_EQ(tree.addUsbAcm(Key("SN1"), "/dev/pts/77"), "ttyACM0");
  fs::path sys = tree.sysRoot();
  EXPECT_EQ(LinkOf(sys / "class/tty/ttyACM0"), "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/tty/ttyACM0");
  fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  fs::path tty = usb / "1-2:1.0/tty/ttyACM0";
  EXPECT_EQ(LinkOf(tty / "device"), "../../../1-2:1.0");
  // The dev file holds major:minor, with minor 0 for the first ACM tty.
  EXPECT_EQ(TextOf(tty / "dev"), "166:0\n");
  // canonical resolves the driver link, so only the name of the folder it reaches is compared.
  EXPECT_EQ(fs::canonical(usb / "1-2:1.0/driver").filename(), "cdc_acm");
  EXPECT_EQ(fs::canonical(usb / "1-2:1.0/subsystem"), fs::canonical(sys / "bus/usb"));
  EXPECT_EQ(fs::canonical(usb / "subsystem"), fs::canonical(sys / "bus/usb"));
  // Ids are written as four hex digits without 0x, so 0x0007 keeps its leading zeros.
  EXPECT_EQ(TextOf(usb / "idVendor"), "1209\n");
  EXPECT_EQ(TextOf(usb / "idProduct"), "0007\n");
  EXPECT_EQ(TextOf(usb / "product"), "REDere Zud 2.0\n");
  EXPECT_EQ(TextOf(usb / "manufacturer"), "Quillon Labs\n");
  EXPECT_EQ(TextOf(usb / "serial"), "SN1\n");
  EXPECT_TRUE(fs::exists(usb / "busnum"));
  EXPECT_TRUE(fs::exists(usb / "devnum"));
  EXPECT_EQ(LinkOf(fs::path(tree.devRoot()) / "ttyACM0"), "/dev/pts/77");

  // No serial: no serial file. The next device takes the next port and tty number.
  ASSERT_EQ(tree.addUsbAcm(Key(""), "/dev/pts/78"), "ttyACM1");
  fs::path second = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-3";
  EXPECT_TRUE(fs::exists(second / "idVendor"));
  EXPECT_FALSE(fs::exists(second / "serial"));
}

TEST(DeviceTree, AdapterTtyHangsBelowItsUsbSerialPort) {
  keysim::FakeDeviceTree tree;
  keysim::UsbSerialIdentity identity = Key("");
  identity.usbPortPath = "1-5.1";
  ASSERT_EQ(tree.addUsbSerialAdapter(identity, "/dev/null"), "ttyUSB0");
  fs::path sys = tree.sysRoot();
  fs::path port = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-5.1/1-5.1:1.0/ttyUSB0";
  EXPECT_EQ(fs::canonical(sys / "class/tty/ttyUSB0"), fs::canonical(port / "tty/ttyUSB0"));
  EXPECT_EQ(fs::canonical(port / "tty/ttyUSB0/device"), fs::canonical(port));
  EXPECT_EQ(fs::canonical(port / "subsystem"), fs::canonical(sys / "bus/usb-serial"));
  // A port path in use cannot be taken twice.
  EXPECT_EQ(tree.addUsbSerialAdapter(identity, "/dev/null"), "");
}

// symlink_status is used so that a dangling link still counts as existing. A legacy ttyS3 port
// added alongside must survive the removal of the USB tty.
TEST(DeviceTree, RemovingATtyTakesItsDeviceAndNodeAway) {
  keysim::FakeDeviceTree tree;
  std::string tty = tree.addUsbAcm(Key("R"), "/dev/null");
  tree.addLegacyPort(3);
  std::string usb = tree.deviceFolderOf(tty);
  std::string devnum = TextOf(fs::path(usb) / "devnum");
  tree.removeTty(tty);
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(tree.sysRoot()) / "class/tty" / tty)));
  EXPECT_FALSE(fs::exists(usb));
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(tree.devRoot()) / tty)));
  EXPECT_TRUE(fs::exists(fs::path(tree.sysRoot()) / "class/tty/ttyS3/type"));
  // The freed name is used again; a plug at the same USB port gets a new device number, as a
  // bus gives one at every plug.
  keysim::UsbSerialIdentity again = Key("R2");
  // The plug reuses the freed device's own port path, taken from its folder name.
  again.usbPortPath = fs::path(usb).filename().string();
  EXPECT_EQ(tree.addUsbAcm(again, "/dev/null"), tty);
  EXPECT_EQ(tree.deviceFolderOf(tty), usb);
  EXPECT_NE(TextOf(fs::path(usb) / "devnum"), devnum);
}

// Before the tree exists, one variable is set, one is unset and one holds a store path. All three
// must come back exactly that way after the tree is destroyed.
TEST(DeviceTree, EnvironmentPointsAtTheTreeWhileItLives) {
  ::setenv("VUROVA2_SYSFS_ROOT", "/before", 1);
  ::unsetenv("VUROVA2_DEV_ROOT");
  ::setenv("VUROVA2_DRIVER_STORE", "/store-before", 1);
  std::string root;
  {
    keysim::FakeDeviceTree tree;
    root = tree.root();
    EXPECT_EQ(std::string(std::getenv("VUROVA2_SYSFS_ROOT")), tree.sysRoot());
    EXPECT_EQ(std::string(std::getenv("VUROVA2_DEV_ROOT")), tree.devRoot());
    EXPECT_EQ(std::string(std::getenv("VUROVA2_DRIVER_STORE")), tree.driverStore());
    EXPECT_TRUE(fs::is_directory(tree.driverStore()));
    // A second tree built with false leaves the variables pointing at the first tree.
    keysim::FakeDeviceTree quiet(false);
    EXPECT_EQ(std::string(std::getenv("VUROVA2_SYSFS_ROOT")), tree.sysRoot());
  }
  EXPECT_EQ(std::string(std::getenv("VUROVA2_SYSFS_ROOT")), "/before");
  EXPECT_EQ(std::getenv("VUROVA2_DEV_ROOT"), nullptr);
  EXPECT_EQ(std::string(std::getenv("VUROVA2_DRIVER_STORE")), "/store-before");
  // The tree's root folder is deleted when the tree goes out of scope.
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
