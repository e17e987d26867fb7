// EnumeratePorts over fake sysfs trees laid out as Linux shows USB serial devices.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include "discovery/port_list.h"
#include "keysim/device_tree.h"
#include "win32/seams_comm.h"

namespace {

// Releases a list with std::free when its ListPtr leaves scope; this is how these tests release
// what PortListCreate returns.
struct ListDeleter {
  void operator()(PortList *list) const { std::free(list); }
};
using ListPtr = std::unique_ptr<PortList, ListDeleter>;

// Builds a USB identity from ids and a serial. The default product string is used whenever a test
// does not pass its own.
keysim::UsbSerialIdentity Identity(uint16_t vendor, uint16_t product, const std::string &serial,
                                   const std::string &productName = "REDere Zud 2.0") {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = vendor;
  identity.productId = product;
  identity.serial = serial;
  identity.product = productName;
  return identity;
}

// Formats the instance id under which a COM number is reserved. For example, vendor 0x0403,
// product 0x6001 and serial "FT1" give "USB\VID_0403&PID_6001\FT1", with four upper-case hex
// digits per id. The prefix is about 22 characters, well inside the 64-byte buffer.
std::string InstanceId(const keysim::UsbSerialIdentity &identity) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", identity.vendorId, identity.productId);
  return prefix + identity.serial;
}

class EnumerateTest : public ::testing::Test {
 protected:
  // A CDC-ACM device under a chosen COM number.
  void AddAcm(const keysim::UsbSerialIdentity &identity, int comNumber) {
    // The COM number is reserved under the device's instance id before the device is added, so
    // enumeration reports that number. An ASSERT inside this void helper ends only the helper; the
    // calling test keeps running after the failure is recorded.
    ASSERT_TRUE(Win32ReserveComNumber(InstanceId(identity).c_str(), comNumber));
    // An empty string from addUsbAcm counts as failure. /dev/null is given as the device path.
    ASSERT_FALSE(tree.addUsbAcm(identity, "/dev/null").empty());
  }
  // The key vendor with product 0x0007 is the pairing the tests below expect to be reported as a
  // key. The same vendor with 0x0008 is not a key.
  void AddKey(const std::string &serial, int comNumber) { AddAcm(Identity(KEY_USB_VID, 0x0007, serial), comNumber); }
  // Each call makes a fresh list and fills it from the current fake tree. A return of 0 from
  // EnumeratePorts is success.
  ListPtr Enumerate() {
    ListPtr list(PortListCreate());
    EXPECT_TRUE(list);
    EXPECT_EQ(EnumeratePorts(list.get()), 0);
    return list;
  }
  // Only entries flagged inUse are counted, because entries is a fixed array whose spare slots
  // remain zeroed.
  static int Listed(const PortList *list) {
    int count = 0;
    for (const PortEntry &entry : list->entries) count += entry.inUse ? 1 : 0;
    return count;
  }
  // Returns the first in-use entry with that COM number, or nullptr when none matches.
  const PortEntry *EntryFor(const PortList *list, int comNumber) {
    for (const PortEntry &entry : list->entries)
      if (entry.inUse && entry.portNumber == comNumber) return &entry;
    return nullptr;
  }
  // gtest builds a new fixture for each test, so every test starts from an empty fake tree.
  keysim::FakeDeviceTree tree;
};

}  // namespace

// Legacy ports with no hardware behind them produce no entries. The loop checks that no number
// from 0 to 300 is reported as a key port.
TEST_F(EnumerateTest, LegacyPortsWithoutHardwareGiveAnEmptyList) {
  tree.addLegacyPort(0);
  tree.addLegacyPort(1);
  ListPtr list = Enumerate();
  EXPECT_EQ(Listed(list.get()), 0);
  EXPECT_EQ(PortListCountKeys(list.get()), 0);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 0);
  for (int number = 0; number <= 300; ++number) ASSERT_FALSE(PortListIsKeyPort(list.get(), number));
}

// The tree holds a key on COM7, another vendor's adapter on COM2 and a key-vendor device with
// product 0x0008 on COM4. All three are listed, but only the vendor-plus-0x0007 pairing makes an
// entry a key.
TEST_F(EnumerateTest, AKeyIsListedWithItsIdsBesideAnotherVendorsAdapter) {
  tree.addLegacyPort(0);
  AddKey("K7SERIAL", 7);
  keysim::UsbSerialIdentity adapter = Identity(0x0403, 0x6001, "FT1", "FT232R USB UART");
  ASSERT_TRUE(Win32ReserveComNumber(InstanceId(adapter).c_str(), 2));
  ASSERT_FALSE(tree.addUsbSerialAdapter(adapter, "/dev/null").empty());
  AddAcm(Identity(KEY_USB_VID, 0x0008, "OTHERPRODUCT"), 4);

  ListPtr list = Enumerate();
  EXPECT_EQ(Listed(list.get()), 3);
  const PortEntry *key = EntryFor(list.get(), 7);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->vendorId, KEY_USB_VID);
  EXPECT_EQ(key->productId, 7);
  EXPECT_TRUE(key->isKey);
  EXPECT_STREQ(key->friendlyName, "USB Serial Device (COM7)");  // no package installed
  // The entry keeps the same instance id under which COM7 was reserved.
  EXPECT_EQ(std::string(key->deviceInstanceId), InstanceId(Identity(KEY_USB_VID, 0x0007, "K7SERIAL")));
  for (int other : {2, 4}) {
    const PortEntry *entry = EntryFor(list.get(), other);
    ASSERT_NE(entry, nullptr) << other;
    EXPECT_FALSE(entry->isKey) << other;
  }
  EXPECT_EQ(EntryFor(list.get(), 2)->vendorId, 0x0403);
  EXPECT_EQ(EntryFor(list.get(), 2)->productId, 0x6001);
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 7);
  EXPECT_TRUE(PortListIsKeyPort(list.get(), 7));
  EXPECT_FALSE(PortListIsKeyPort(list.get(), 2));
  EXPECT_FALSE(PortListIsKeyPort(list.get(), 4));
}

// The keys are added with 5 before 3, so the result shows the lowest port wins regardless of
// insertion order.
TEST_F(EnumerateTest, TwoKeysAreCountedAndTheLowerPortIsChosen) {
  AddKey("FIVE", 5);
  AddKey("THREE", 3);
  ListPtr list = Enumerate();
  EXPECT_EQ(PortListCountKeys(list.get()), 2);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 3);
}

// A key on COM301 is still counted and still recognised by PortListIsKeyPort.
// PortListLowestKeyPort answers 0, the same as when no key exists.
TEST_F(EnumerateTest, AKeyOnCom301IsCountedButNeverChosen) {
  AddKey("HIGH", 301);
  ListPtr list = Enumerate();
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 0);
  EXPECT_TRUE(PortListIsKeyPort(list.get(), 301));
}

// The name is built by the host, not taken from the device: a product string holding "COM"
// (or a COM number of its own) can neither hide a port nor give it another number.
TEST_F(EnumerateTest, ProductStringsHoldingComNeitherHideNorRenumberAPort) {
  // Product strings contain "COM" and even "(COM1)", yet every name comes out as "USB Serial
  // Device (COMn)". No entry appears at COM1. COM6, COM9 and COM12 are keys, giving a count of 3
  // and a lowest port of 6.
  AddAcm(Identity(0x067B, 0x2303, "PL1", "COM Port Adapter"), 4);
  AddKey("K6", 6);
  AddAcm(Identity(KEY_USB_VID, 0x0007, "VCOMKEY", "REDere Zud 2.0 VCOM Port"), 9);
  AddAcm(Identity(KEY_USB_VID, 0x0007, "FAKECOM", "Key (COM1)"), 12);
  ListPtr list = Enumerate();
  EXPECT_EQ(Listed(list.get()), 4);
  for (int number : {4, 6, 9, 12}) {
    const PortEntry *entry = EntryFor(list.get(), number);
    ASSERT_NE(entry, nullptr) << number;
    EXPECT_EQ(std::string(entry->friendlyName), "USB Serial Device (COM" + std::to_string(number) + ")");
  }
  EXPECT_EQ(EntryFor(list.get(), 1), nullptr);
  EXPECT_EQ(PortListCountKeys(list.get()), 3);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 6);
}

// With the key's driver package in the store the port carries the package's name, as on a
// Windows host where the package is installed; without it, the in-box driver's name.
TEST_F(EnumerateTest, TheInstalledPackageNamesTheKey) {
  AddAcm(Identity(KEY_USB_VID, 0x0007, "PKG", "REDere VCOM"), 5);
  AddAcm(Identity(0x0403, 0x6001, "OTHER", "FT232R USB UART"), 2);
  // A store untouched for an hour is read once and then trusted until its folder changes.
  struct timeval anHourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  // Creating oem3.inf below sets the folder's modification time to now. Because the folder was
  // backdated, that counts as a change the next enumeration notices.
  ASSERT_EQ(::utimes(tree.driverStore().c_str(), anHourAgo), 0);
  ListPtr before = Enumerate();
  ASSERT_NE(EntryFor(before.get(), 5), nullptr);
  EXPECT_STREQ(EntryFor(before.get(), 5)->friendlyName, "USB Serial Device (COM5)");

  // The doubled %% keeps "%Mfg%" and "%Key%" literal after snprintf. The %04x conversion writes
  // KEY_USB_VID in lower-case hex.
  char inf[512];
  // Lower-case hexadecimal in the package still names the device: ids compare without case.
  std::snprintf(inf, sizeof inf,
                "[Version]\r\nClass=Ports\r\n[Manufacturer]\r\n%%Mfg%%=Devices,NTamd64\r\n"
                "[Devices.NTamd64]\r\n%%Key%%=Install,usb\\vid_%04x&pid_0007\r\n"
                "[Strings]\r\nMfg=\"Quillon Labs\"\r\nKey=\"REDere Zud 2.0\"\r\n",
                KEY_USB_VID);
  FILE *file = std::fopen((tree.driverStore() + "/oem3.inf").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(inf, file);
  std::fclose(file);
  // The package lists only the key's vendor with product 0007. So COM5 takes the package's Key
  // string, while the other vendor's COM2 keeps the in-box name.
  ListPtr after = Enumerate();
  ASSERT_NE(EntryFor(after.get(), 5), nullptr);
  EXPECT_STREQ(EntryFor(after.get(), 5)->friendlyName, "REDere Zud 2.0 (COM5)");
  EXPECT_TRUE(EntryFor(after.get(), 5)->isKey);
  EXPECT_STREQ(EntryFor(after.get(), 2)->friendlyName, "USB Serial Device (COM2)");

  // Removing the package changes the folder again, so the next enumeration falls back to the
  // in-box name.
  ASSERT_EQ(std::remove((tree.driverStore() + "/oem3.inf").c_str()), 0);
  ListPtr removed = Enumerate();
  ASSERT_NE(EntryFor(removed.get(), 5), nullptr);
  EXPECT_STREQ(EntryFor(removed.get(), 5)->friendlyName, "USB Serial Device (COM5)");
}

TEST_F(EnumerateTest, DevicePropertyTextGivesNamesAndNullForAMissingProperty) {
  AddKey("PROP", 7);
  GUID guids[4];
  DWORD required = 0;
  // The "Ports" class must resolve to at least one GUID; only the first is used.
  ASSERT_TRUE(SetupDiClassGuidsFromNameExA("Ports", guids, 4, &required, nullptr, nullptr));
  ASSERT_GE(required, 1u);
  HDEVINFO set = SetupDiGetClassDevsExA(&guids[0], nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // Index 0 is the key added above, the only present device in the tree.
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &device));
  const struct {
    DWORD property;
    const char *text;
  } cases[] = {{SPDRP_FRIENDLYNAME, "USB Serial Device (COM7)"}, {SPDRP_DEVICEDESC, "REDere Zud 2.0"}, {0x99, nullptr}};
  for (const auto &c : cases) {
    // The friendly name carries the COM number and the description is the product string. A
    // property with no value must come back as nullptr.
    char *text = GetDevicePropertyText(set, &device, c.property);
    if (c.text)
      EXPECT_STREQ(text, c.text) << c.property;
    else
      EXPECT_EQ(text, nullptr) << c.property;
    // The text is released with delete[]; for a nullptr result this does nothing.
    delete[] text;
  }
  SetupDiDestroyDeviceInfoList(set);
}

// Five more key devices than the capacity are added without reserved COM numbers. Listing stops at
// PORT_LIST_CAPACITY entries, and a lowest port of 1 shows the unreserved devices were numbered
// from 1 upward.
TEST_F(EnumerateTest, OnlyTheFirst300PortsAreListed) {
  for (int i = 0; i < PORT_LIST_CAPACITY + 5; ++i) {
    keysim::UsbSerialIdentity identity = Identity(KEY_USB_VID, 0x0007, "MANY" + std::to_string(i));
    ASSERT_FALSE(tree.addUsbAcm(identity, "/dev/null").empty()) << i;
  }
  ListPtr list = Enumerate();
  EXPECT_EQ(Listed(list.get()), PORT_LIST_CAPACITY);
  std::set<int> numbers;
  // Every slot is included, not only those in use, but since all slots are filled, the set's size
  // proves the numbers are distinct.
  for (const PortEntry &entry : list->entries) numbers.insert(entry.portNumber);
  EXPECT_EQ(numbers.size(), static_cast<size_t>(PORT_LIST_CAPACITY));
  EXPECT_EQ(PortListCountKeys(list.get()), PORT_LIST_CAPACITY);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 1);
}
