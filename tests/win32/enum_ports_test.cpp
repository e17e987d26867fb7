/*
 * Tests the SetupAPI and configuration-manager calls that list the "Ports" class, run against a
 * FakeDeviceTree's sysfs-shaped folders and once against the real machine. ListPortsOnce walks the
 * class as a caller would, collecting each device's friendly name, description, instance id and
 * manufacturer. ListPorts walks twice, with win32impl::ForgetSysfsPorts in between, and requires
 * both answers to be equal, so anything remembered between passes can never change a listing. The
 * tests build devices, then spoil files, links and attributes, and check which ports appear, their
 * ids and their COM numbers, with Win32ReserveComNumber used to fix or pre-take numbers.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keysim/device_tree.h"
#include "win32/kernel.h"
#include "win32/seams_comm.h"
#include "win32/setupapi.h"
#include "win32/sysfs.h"

namespace {

namespace fs = std::filesystem;

// One device as the listing reports it; equality compares all four texts.
struct Listed {
  std::string friendlyName;
  std::string description;
  std::string instanceId;
  std::string manufacturer;
  bool operator==(const Listed &other) const {
    return friendlyName == other.friendlyName && description == other.description && instanceId == other.instanceId &&
           manufacturer == other.manufacturer;
  }
};

// Used by gtest to print a row in failure messages; the manufacturer is not printed.
std::ostream &operator<<(std::ostream &out, const Listed &listed) {
  return out << listed.instanceId << " | " << listed.friendlyName << " | " << listed.description;
}

// Uses the two-call size protocol: a query with no buffer must fail with ERROR_INSUFFICIENT_BUFFER
// and report REG_SZ and the required size, and a second call with exactly that size must succeed
// and end in a NUL, so the size includes the terminator.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA *data, DWORD property) {
  DWORD type = 0, required = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, data, property, &type, nullptr, 0, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(type, REG_SZ);
  std::vector<BYTE> buffer(required);
  EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, data, property, &type, buffer.data(), required, &required));
  EXPECT_EQ(buffer.back(), 0);
  return std::string(reinterpret_cast<char *>(buffer.data()));
}

// The whole "Ports" class, walked as a caller of these services does.
std::vector<Listed> ListPortsOnce() {
  GUID guid{};
  DWORD count = 0;
  // The name must map to exactly one class GUID.
  EXPECT_TRUE(SetupDiClassGuidsFromNameExA("Ports", &guid, 1, &count, nullptr, nullptr));
  EXPECT_EQ(count, 1u);
  HDEVINFO set = SetupDiGetClassDevsExA(&guid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<Listed> listed;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  // The index grows until enumeration fails, and that failure must be ERROR_NO_MORE_ITEMS.
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    Listed entry;
    entry.friendlyName = Property(set, &data, SPDRP_FRIENDLYNAME);
    entry.description = Property(set, &data, SPDRP_DEVICEDESC);
    char id[200] = {};
    EXPECT_EQ(CM_Get_Device_ID_ExA(data.DevInst, id, sizeof(id), 0, nullptr), CR_SUCCESS);
    entry.instanceId = id;
    DWORD type = 0, required = 0;
    char maker[512] = {};
    // A manufacturer is optional: when the call fails the field stays empty, and a fixed buffer is
    // used instead of the size protocol.
    if (SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_MFG, &type, reinterpret_cast<BYTE *>(maker), sizeof(maker),
                                          &required))
      entry.manufacturer = maker;
    listed.push_back(entry);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return listed;
}

// Every listing is taken twice: as the next pass sees it, with what earlier passes learned, and as
// a walk from nothing sees it. The two must never differ.
std::vector<Listed> ListPorts() {
  std::vector<Listed> next = ListPortsOnce();
  // Drops everything earlier passes learned, so the second walk starts from nothing.
  win32impl::ForgetSysfsPorts();
  std::vector<Listed> fresh = ListPortsOnce();
  // A cached pass and a pass from nothing must agree field for field.
  EXPECT_EQ(next, fresh);
  return next;
}

keysim::UsbSerialIdentity Identity(uint16_t vid, uint16_t pid, const std::string &serial,
                                   const std::string &product = "REDere Zud 2.0") {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = vid;
  identity.productId = pid;
  identity.serial = serial;
  identity.product = product;
  return identity;
}

// Truncates first, so the text replaces the whole attribute.
void Write(const fs::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
}

TEST(EnumPorts, EmptyTreeListsNothing) {
  keysim::FakeDeviceTree tree;
  EXPECT_TRUE(ListPorts().empty());
}

TEST(EnumPorts, KnownDevicesAreNamedAsAWindowsHostNamesThem) {
  keysim::FakeDeviceTree tree;
  ASSERT_NE(tree.addUsbAcm(Identity(0x1209, 0x0007, "KEY42"), "/dev/null"), "");
  // These legacy ports have no type attribute marking hardware, so they are left out.
  tree.addLegacyPort(0);
  tree.addLegacyPort(1);
  keysim::UsbSerialIdentity adapter = Identity(0x0403, 0x6001, "", "FT232R USB UART");
  // With no serial, the instance id ends in this port path.
  adapter.usbPortPath = "1-4.2";
  ASSERT_NE(tree.addUsbSerialAdapter(adapter, "/dev/null"), "");
  ASSERT_NE(tree.addUsbAcm(Identity(0xabcd, 0xef01, "", "Odd Gadget"), "/dev/null"), "");

  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 3u);  // the legacy ports without hardware are left out
  // Listed by tty name; numbered in sorted order of the instance ids.
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\KEY42");
  // No driver package is installed: the in-box driver's name, the product string as description.
  EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM2)");
  EXPECT_EQ(ports[0].description, "REDere Zud 2.0");
  EXPECT_EQ(ports[0].manufacturer, "Quillon Labs");
  // Sorted ids (0403 before 1209 before ABCD) give COM1, COM2 and COM3, while the tty names
  // ttyACM0, ttyACM1 and ttyUSB0 give the order of the rows.
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_ABCD&PID_EF01\\1-3");  // no serial: the USB port path
  EXPECT_EQ(ports[1].friendlyName, "USB Serial Device (COM3)");
  EXPECT_EQ(ports[1].description, "Odd Gadget");
  EXPECT_EQ(ports[2].instanceId, "USB\\VID_0403&PID_6001\\1-4.2");
  EXPECT_EQ(ports[2].friendlyName, "USB Serial Device (COM1)");
  EXPECT_EQ(ports[2].description, "FT232R USB UART");
}

TEST(EnumPorts, LegacyPortWithHardwareIsACommunicationsPort) {
  keysim::FakeDeviceTree tree;
  tree.addLegacyPort(0);
  Write(tree.deviceFolderOf("ttyS0") + "/type", "4\n");  // a 16550A was found
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].friendlyName, "Communications Port (COM1)");
  EXPECT_EQ(ports[0].description, "Communications Port");
  // rfind at position 0 checks that the id starts with the prefix.
  EXPECT_EQ(ports[0].instanceId.rfind("PLATFORM\\", 0), 0u) << ports[0].instanceId;
  EXPECT_EQ(ports[0].instanceId.find("USB"), std::string::npos);
}

TEST(EnumPorts, SpoiledUsbAttributesLeaveTheDeviceOut) {
  struct Case {
    const char *what;
    const char *file;
    const char *content;  // null: remove the file
  };
  // Each case spoils one attribute of a single device, and the device must then be left out
  // entirely.
  const Case cases[] = {
      {"missing idVendor", "idVendor", nullptr},   {"empty idVendor", "idVendor", ""},
      {"non-hex idVendor", "idVendor", "12g4\n"},  {"short idProduct", "idProduct", "7\n"},
      {"long idProduct", "idProduct", "000007\n"}, {"idVendor a folder", "idVendor/", ""},
      {"idVendor a fifo", "idVendor|", ""},        {"no serial and no usable port path", "serial", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    keysim::FakeDeviceTree tree;
    keysim::UsbSerialIdentity identity = Identity(0x1209, 0x0007, "S1");
    // Only the last case gets the unusable port path "9-x" while its serial file is removed, so no
    // usable id is left.
    identity.usbPortPath = std::strcmp(c.what, "no serial and no usable port path") == 0 ? "9-x" : "";
    std::string tty = tree.addUsbAcm(identity, "/dev/null");
    ASSERT_NE(tty, "");
    fs::path usb = tree.deviceFolderOf(tty);
    std::string file = c.file;
    // A trailing '/' or '|' replaces the attribute with a folder or a fifo; the listing must still
    // return and leave the device out.
    if (file.back() == '/' || file.back() == '|') {
      fs::remove(usb / file.substr(0, file.size() - 1));
      if (file.back() == '/')
        fs::create_directory(usb / file.substr(0, file.size() - 1));
      else
        ASSERT_EQ(::mkfifo((usb / file.substr(0, file.size() - 1)).c_str(), 0600), 0);
    } else if (c.content == nullptr) {
      fs::remove(usb / file);
    } else {
      Write(usb / file, c.content);
    }
    EXPECT_TRUE(ListPorts().empty());
  }
}

TEST(EnumPorts, GarbageInTheTtyClassIsPassedOver) {
  keysim::FakeDeviceTree tree;
  ASSERT_EQ(tree.addUsbAcm(Identity(0x1209, 0x0007, "GOOD"), "/dev/null"), "ttyACM0");
  fs::path ttyClass = fs::path(tree.sysRoot()) / "class/tty";
  fs::path devices = fs::path(tree.sysRoot()) / "devices";
  // A plain file, a dangling link, a folder without dev, a tty whose device link dangles, a tty
  // whose device lies outside devices/, and a virtual terminal without a device.
  Write(ttyClass / "notatty", "x");
  // Dangling class entry.
  fs::create_symlink("../../devices/nowhere/ttyX0", ttyClass / "ttyX0");
  fs::create_directories(devices / "virtual/tty/ttyNodev");
  fs::create_symlink("../../devices/virtual/tty/ttyNodev", ttyClass / "ttyNodev");
  fs::create_directories(devices / "virtual/tty/ttyDangle");
  Write(devices / "virtual/tty/ttyDangle/dev", "4:70\n");
  fs::create_symlink("../../../gone", devices / "virtual/tty/ttyDangle/device");
  fs::create_symlink("../../devices/virtual/tty/ttyDangle", ttyClass / "ttyDangle");
  fs::create_directories(devices / "virtual/tty/ttyOut");
  Write(devices / "virtual/tty/ttyOut/dev", "4:71\n");
  fs::create_symlink("/tmp", devices / "virtual/tty/ttyOut/device");
  fs::create_symlink("../../devices/virtual/tty/ttyOut", ttyClass / "ttyOut");
  fs::create_directories(devices / "virtual/tty/tty1");
  Write(devices / "virtual/tty/tty1/dev", "4:1\n");
  fs::create_symlink("../../devices/virtual/tty/tty1", ttyClass / "tty1");
  // A class entry whose name holds a backslash is passed over as well.
  Write(ttyClass / "ttyBad\\name", "x");

  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\GOOD");
}

TEST(EnumPorts, OddTextsAreMadeSafe) {
  keysim::FakeDeviceTree tree;
  // A serial Windows would not accept falls back to the port path; control characters in the
  // product string are shown escaped.
  keysim::UsbSerialIdentity identity = Identity(0x1209, 0x0007, "has space", "Bad\tName\x01");
  identity.usbPortPath = "2-1";
  ASSERT_NE(tree.addUsbAcm(identity, "/dev/null"), "");
  // A serial with a backslash also falls back to the port path, and an empty product gives the
  // generic description.
  keysim::UsbSerialIdentity slash = Identity(0x1209, 0x0008, "a\\b", "");
  slash.usbPortPath = "2-2";
  ASSERT_NE(tree.addUsbAcm(slash, "/dev/null"), "");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\2-1");
  // The tab and the 0x01 byte become \x09 and \x01.
  EXPECT_EQ(ports[0].description, "Bad\\x09Name\\x01");
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_1209&PID_0008\\2-2");
  EXPECT_EQ(ports[1].description, "USB Serial Device");
}

TEST(EnumPorts, UpperCaseIdsInTheTreeAreRead) {
  keysim::FakeDeviceTree tree;
  std::string tty = tree.addUsbAcm(Identity(0x1209, 0x0007, "U"), "/dev/null");
  // Upper-case hex is read, and the id shows the vendor in upper case.
  Write(tree.deviceFolderOf(tty) + "/idVendor", "ABCD\n");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_ABCD&PID_0007\\U");
}

TEST(EnumPorts, SizeProtocolsOfTheCalls) {
  keysim::FakeDeviceTree tree;
  ASSERT_NE(tree.addUsbAcm(Identity(0x1209, 0x0007, "SIZE"), "/dev/null"), "");

  // Preset to 99 so the size query must overwrite it.
  DWORD required = 99;
  SetLastError(0);
  EXPECT_FALSE(SetupDiClassGuidsFromNameExA("Ports", nullptr, 0, &required, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, 1u);
  GUID guids[2];
  EXPECT_TRUE(SetupDiClassGuidsFromNameExA("Modem", guids, 2, &required, nullptr, nullptr));
  EXPECT_EQ(required, 0u);
  ASSERT_TRUE(SetupDiClassGuidsFromNameExA("Ports", guids, 2, &required, nullptr, nullptr));

  // Another class has no devices here.
  HDEVINFO other = SetupDiGetClassDevsExA(&guids[1], nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  // A GUID that names no class gives a set that enumerates nothing.
  guids[1] = GUID{1, 2, 3, {4}};
  other = SetupDiGetClassDevsExA(&guids[1], nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  EXPECT_FALSE(SetupDiEnumDeviceInfo(other, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  SetupDiDestroyDeviceInfoList(other);

  HDEVINFO set = SetupDiGetClassDevsExA(&guids[0], nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  data.cbSize = 28;  // the 32-bit size is not this build's size
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  data.cbSize = sizeof(data);
  ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));

  const std::string name = "USB Serial Device (COM1)";
  char small[8];
  DWORD type = 0;
  // Eight bytes are too few for the 24-character name, and the required size, 25, counts the NUL.
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE *>(small),
                                                 sizeof(small), &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, name.size() + 1);
  std::vector<BYTE> exact(name.size());  // one short of the NUL
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type, exact.data(),
                                                 static_cast<DWORD>(exact.size()), &required));
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, exact.data(),
                                                 static_cast<DWORD>(exact.size()), &required));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);

  SP_DEVINFO_LIST_DETAIL_DATA_A detail{};
  detail.cbSize = sizeof(detail);
  ASSERT_TRUE(SetupDiGetDeviceInfoListDetailA(set, &detail));
  const std::string id = "USB\\VID_1209&PID_0007\\SIZE";
  char idBuffer[64];
  // A 26-byte buffer holds every character of the 26-character id but not its NUL, so the call
  // reports CR_BUFFER_SMALL and leaves 25 characters and a terminator.
  EXPECT_EQ(CM_Get_Device_ID_ExA(data.DevInst, idBuffer, static_cast<DWORD>(id.size()), 0, detail.RemoteMachineHandle),
            CR_BUFFER_SMALL);
  EXPECT_EQ(idBuffer[id.size() - 1], '\0');  // cut, but still a terminated text
  EXPECT_EQ(
      CM_Get_Device_ID_ExA(data.DevInst, idBuffer, static_cast<DWORD>(id.size() + 1), 0, detail.RemoteMachineHandle),
      CR_SUCCESS);
  EXPECT_EQ(idBuffer, id);
  // A device instance handle that no device has is refused.
  EXPECT_EQ(CM_Get_Device_ID_ExA(0xFFFFFFu, idBuffer, sizeof(idBuffer), 0, nullptr), CR_INVALID_DEVNODE);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // After the list is destroyed, its handle is no longer valid.
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(EnumComNumbers, LowestFreeNumberAndStableAcrossReplug) {
  keysim::FakeDeviceTree tree;
  // COM1 and COM3 are taken in advance; a second claim on 3 fails with ERROR_ALREADY_EXISTS, and
  // number 0 or a null id is refused.
  ASSERT_TRUE(Win32ReserveComNumber("USB\\VID_0001&PID_0001\\ELSEWHERE", 1));
  ASSERT_TRUE(Win32ReserveComNumber("USB\\VID_0001&PID_0001\\FAR", 3));
  EXPECT_FALSE(Win32ReserveComNumber("USB\\VID_0001&PID_0001\\CLASH", 3));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(Win32ReserveComNumber("X", 0));
  EXPECT_FALSE(Win32ReserveComNumber(nullptr, 4));

  keysim::UsbSerialIdentity b = Identity(0x1209, 0x0007, "B");
  keysim::UsbSerialIdentity a = Identity(0x1209, 0x0007, "A");
  std::string ttyB = tree.addUsbAcm(b, "/dev/null");
  std::string ttyA = tree.addUsbAcm(a, "/dev/null");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  // Seen together, A (sorting first) gets 2 and B gets 4, whatever the tty order.
  EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM4)");
  EXPECT_EQ(ports[1].friendlyName, "USB Serial Device (COM2)");

  tree.removeTty(ttyA);
  tree.removeTty(ttyB);
  // Both devices are gone, but their numbers stay reserved.
  EXPECT_TRUE(ListPorts().empty());
  keysim::UsbSerialIdentity c = Identity(0x1209, 0x0007, "C");
  ASSERT_EQ(tree.addUsbAcm(c, "/dev/null"), "ttyACM0");
  // With 1 to 4 all taken, the new C gets 5 and A keeps 2.
  ASSERT_EQ(tree.addUsbAcm(a, "/dev/null"), "ttyACM1");  // A is back under another name
  ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM5)");  // C is new: numbers stay taken
  EXPECT_EQ(ports[1].friendlyName, "USB Serial Device (COM2)");
}

TEST(EnumComNumbers, SeveralSerialFunctionsOfOneDeviceGetTheirOwnIds) {
  keysim::FakeDeviceTree tree;
  keysim::UsbSerialIdentity dual = Identity(0x0403, 0x6010, "DUAL", "Dual RS232");
  std::string tty = tree.addUsbSerialAdapter(dual, "/dev/null");
  ASSERT_EQ(tty, "ttyUSB0");
  // Copy the first function as a second interface of the same USB device.
  fs::path usb = tree.deviceFolderOf(tty);
  // The interface folders are named after the USB folder with ":1.0" and ":1.1"; after the copy,
  // the tty folders, the device link and a class entry are renamed and relinked so the second
  // function appears as ttyUSB1.
  fs::path first = usb / (usb.filename().string() + ":1.0");
  fs::path second = usb / (usb.filename().string() + ":1.1");
  fs::copy(first, second, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::rename(second / "ttyUSB0", second / "ttyUSB1");
  fs::rename(second / "ttyUSB1/tty/ttyUSB0", second / "ttyUSB1/tty/ttyUSB1");
  fs::remove(second / "ttyUSB1/tty/ttyUSB1/device");
  fs::create_symlink("../../../ttyUSB1", second / "ttyUSB1/tty/ttyUSB1/device");
  fs::create_symlink(fs::relative(second / "ttyUSB1/tty/ttyUSB1", fs::path(tree.sysRoot()) / "class/tty"),
                     fs::path(tree.sysRoot()) / "class/tty/ttyUSB1");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  // The interface number adds an MI_ part, so the two functions of one serial get distinct ids.
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_0403&PID_6010&MI_00\\DUAL");
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_0403&PID_6010&MI_01\\DUAL");
}

// A tree shaped as a desktop's: the console, ptmx, tty and 57 virtual terminals, four legacy
// ports of which one has hardware, and five USB CDC-ACM ports (a key among them).
TEST(EnumPorts, DesktopShapedTreeListsOnlyThePortsWithHardware) {
  keysim::FakeDeviceTree tree;
  for (const char *name : {"console", "ptmx", "tty"}) tree.addVirtualTty(name);
  for (int i = 0; i < 57; ++i) tree.addVirtualTty("tty" + std::to_string(i));
  for (int i = 0; i < 4; ++i) tree.addLegacyPort(i);
  Write(tree.deviceFolderOf("ttyS0") + "/type", "4\n");
  const char *serials[] = {"KEY1", "", "ADAPTER3", "MODEM4", "BOARD5"};
  for (int i = 0; i < 5; ++i) {
    // The first device is the key, and the others use pid 0x0040 plus their index; the second one
    // has no serial and is named by its port path.
    keysim::UsbSerialIdentity identity =
        Identity(i == 0 ? 0x1209 : 0x2341, i == 0 ? 0x0007 : static_cast<uint16_t>(0x0040 + i), serials[i]);
    ASSERT_EQ(tree.addUsbAcm(identity, "/dev/null"), "ttyACM" + std::to_string(i));
  }
  int entries = 0, virtualEntries = 0;
  for (const auto &entry : fs::directory_iterator(fs::path(tree.sysRoot()) / "class/tty")) {
    ++entries;
    virtualEntries += fs::read_symlink(entry.path()).string().find("devices/virtual/tty/") != std::string::npos;
  }
  // 3 named terminals, 57 numbered ones, 4 legacy ports and 5 USB ports make 69 class entries, of
  // which 60 are virtual.
  ASSERT_EQ(entries, 69);
  ASSERT_EQ(virtualEntries, 60);
  auto ports = ListPorts();
  std::vector<std::string> ids, names;
  for (const Listed &port : ports) {
    ids.push_back(port.instanceId);
    names.push_back(port.friendlyName);
  }
  // Listed by tty name, numbered in sorted order of the instance ids.
  EXPECT_EQ(ids, (std::vector<std::string>{"USB\\VID_1209&PID_0007\\KEY1", "USB\\VID_2341&PID_0041\\1-3",
                                           "USB\\VID_2341&PID_0042\\ADAPTER3", "USB\\VID_2341&PID_0043\\MODEM4",
                                           "USB\\VID_2341&PID_0044\\BOARD5", "PLATFORM\\SERIAL8250\\TTYS0"}))
      << ::testing::PrintToString(ids);
  // The sorted ids put PLATFORM first (COM1), then the key (COM2), then the four 2341 devices in
  // pid order (COM3 to COM6).
  EXPECT_EQ(names, (std::vector<std::string>{"USB Serial Device (COM2)", "USB Serial Device (COM3)",
                                             "USB Serial Device (COM4)", "USB Serial Device (COM5)",
                                             "USB Serial Device (COM6)", "Communications Port (COM1)"}));
  EXPECT_EQ(ListPorts(), ports);  // a pass with nothing changed answers the same
}

// Each change is seen on the very next pass, also a replug under the same tty name at the same
// USB port between two passes, and also when the file system hands the new class entry the old
// entry's inode: only the device number on the bus tells such a device from the one before.
TEST(EnumPorts, PlugUnplugAndReplugAreEachSeenOnTheNextPass) {
  keysim::FakeDeviceTree tree;
  for (int i = 0; i < 8; ++i) tree.addVirtualTty("tty" + std::to_string(i));
  EXPECT_TRUE(ListPorts().empty());
  keysim::UsbSerialIdentity a = Identity(0x1209, 0x0007, "A");
  // The port path is reserved up front so that B can later be placed at the same USB port.
  a.usbPortPath = tree.reserveUsbPortPath();
  ASSERT_EQ(tree.addUsbAcm(a, "/dev/null"), "ttyACM0");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\A");

  tree.removeTty("ttyACM0");
  EXPECT_TRUE(ListPorts().empty());
  // The same identity back at the same tty name keeps COM1.
  ASSERT_EQ(tree.addUsbAcm(a, "/dev/null"), "ttyACM0");
  ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM1)");

  keysim::UsbSerialIdentity b = Identity(0x1209, 0x0007, "B", "Second");
  b.usbPortPath = a.usbPortPath;
  tree.removeTty("ttyACM0");
  // Another serial at the same port path and tty name is a new device and gets the next number,
  // COM2.
  ASSERT_EQ(tree.addUsbAcm(b, "/dev/null"), "ttyACM0");
  ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\B");
  EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM2)");
  EXPECT_EQ(ports[0].description, "Second");

  fs::path usb = tree.deviceFolderOf("ttyACM0");
  Write(usb / "serial", "C\n");
  Write(usb / "product", "Third\n");
  // Serial, product and bus device number all change inside the same class entry, and the next
  // pass must report the new device.
  Write(usb / "devnum", "99\n");
  ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\C");
  EXPECT_EQ(ports[0].description, "Third");
}

// Accepts only printable ASCII, 0x20 through 0x7E.
bool IsSafeLogText(const std::string &text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Strings a device reports can hold anything. None of them may confuse discovery (the port keeps
// its COM number and a usable identity) or reach a log line unescaped.
TEST(EnumPorts, HostileDeviceStringsAreShownEscapedAndConfuseNothing) {
  const std::string big(4000, 'x');
  struct Case {
    const char *what;
    std::string product, manufacturer, serial;
    std::string description, maker, instance;  // expected; instance after the ids' backslash
  } cases[] = {
      {"control characters", "Key\x1b[2J\r\x07", "Quillon\nLabs\t", "S1", "Key\\x1B[2J\\x0D\\x07", "Quillon\\x0ALabs",
       "S1"},
      {"a COM name of its own", "Key (COM1)", "(COM2)", "(COM3)", "Key (COM1)", "(COM2)", "(COM3)"},
      {"4000 bytes", big, big, big, std::string(126, 'x'), std::string(126, 'x'), "PORTPATH"},
      {"invalid UTF-8", "Caf\xC3\xA9 \xFF\xC3(", "\xC0\xAF\xED\xA0\x80", "S\xE9", "Caf\xC3\xA9 \\xFF\\xC3(",
       "\\xC0\\xAF\\xED\\xA0\\x80", "PORTPATH"},
      {"line separators",
       "A\xE2\x80\xA8"
       "B\xC2\x85",
       "M", "S2", "A\\xE2\\x80\\xA8B\\xC2\\x85", "M", "S2"},
      {"empty and blank", " \t ", "", " ", "USB Serial Device", "", "PORTPATH"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    keysim::FakeDeviceTree tree;
    keysim::UsbSerialIdentity identity = Identity(0x1209, 0x0007, "placeholder", c.product);
    identity.manufacturer = c.manufacturer;
    identity.usbPortPath = "3-1";
    std::string tty = tree.addUsbAcm(identity, "/dev/null");
    ASSERT_NE(tty, "");
    Write(fs::path(tree.deviceFolderOf(tty)) / "serial", c.serial + "\n");
    // "PORTPATH" marks the cases whose serial is unusable (too long, invalid UTF-8 or blank), so
    // the id falls back to the port path 3-1.
    std::string instance = std::string("USB\\VID_1209&PID_0007\\") + (c.instance == "PORTPATH" ? "3-1" : c.instance);
    Win32ResetComNumbers();
    // COM7 is reserved for the expected id before listing, so seeing COM7 shows that discovery
    // derived exactly that id.
    ASSERT_TRUE(Win32ReserveComNumber(instance.c_str(), 7));
    auto ports = ListPorts();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].instanceId, instance);
    EXPECT_EQ(ports[0].friendlyName, "USB Serial Device (COM7)");
    EXPECT_EQ(ports[0].description, c.description);
    EXPECT_EQ(ports[0].manufacturer, c.maker);
    // Ids and friendly names must be plain printable ASCII, while description and manufacturer may
    // keep high bytes from valid UTF-8 but no control byte.
    for (const std::string &text : {ports[0].instanceId, ports[0].friendlyName}) {
      EXPECT_TRUE(IsSafeLogText(text)) << text;
    }
    for (const std::string &text : {ports[0].description, ports[0].manufacturer}) {
      for (unsigned char byte : text) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << text;
    }
  }
}

// A tree with link cycles or huge attribute files ends every pass promptly with an answer that
// keeps what can be read: the good key is listed, the spoiled device is left out or listed as
// far as it is sound.
TEST(EnumPorts, LinkCyclesAndHugeFilesNeitherHangNorHideTheGoodPorts) {
  const std::string megabyte(1 << 20, '7');
  struct Case {
    const char *what;
    // spoil receives the tree, the spoiled device's USB folder and its tty name.
    std::function<void(keysim::FakeDeviceTree &, const fs::path &usb, const std::string &tty)> spoil;
    std::vector<std::string> ids;  // expected, besides the good key's
  } cases[] = {
      {"class entry links to itself",
       [](keysim::FakeDeviceTree &tree, const fs::path &, const std::string &) {
         fs::create_symlink("ttyLoop", fs::path(tree.sysRoot()) / "class/tty/ttyLoop");
       },
       {"USB\\VID_0403&PID_6001\\SPOILED"}},
      {"two class entries link to each other",
       [](keysim::FakeDeviceTree &tree, const fs::path &, const std::string &) {
         fs::path cls = fs::path(tree.sysRoot()) / "class/tty";
         fs::create_symlink("ttyPong", cls / "ttyPing");
         fs::create_symlink("ttyPing", cls / "ttyPong");
       },
       {"USB\\VID_0403&PID_6001\\SPOILED"}},
      {"device link loops",
       [](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &tty) {
         // The device link of the spoiled tty is made to point at itself.
         fs::path folder = usb / (usb.filename().string() + ":1.0") / "tty" / tty;
         fs::remove(folder / "device");
         fs::create_symlink("device", folder / "device");
       },
       {}},
      {"interface folder is a link cycle",
       [](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &) {
         fs::path interface = usb / (usb.filename().string() + ":1.0");
         fs::rename(interface, usb / "moved");
         // The interface folder is moved aside and replaced by a link to its own name.
         fs::create_symlink(interface.filename(), interface);
       },
       {}},
      {"megabyte idVendor",
       [&](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &) {
         Write(usb / "idVendor", "0403" + megabyte);
       },
       {}},
      {"megabyte dev",
       [&](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &tty) {
         Write(usb / (usb.filename().string() + ":1.0") / "tty" / tty / "dev", "166:1" + megabyte);
       },
       {}},
      {"megabyte serial",
       [&](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &) { Write(usb / "serial", megabyte); },
       {"USB\\VID_0403&PID_6001\\1-9"}},
      {"megabyte product and devnum",
       [&](keysim::FakeDeviceTree &, const fs::path &usb, const std::string &) {
         Write(usb / "product", megabyte);
         // Oversized product and device number files still leave the device listed under its
         // serial.
         Write(usb / "devnum", megabyte);
       },
       {"USB\\VID_0403&PID_6001\\SPOILED"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    keysim::FakeDeviceTree tree;
    ASSERT_EQ(tree.addUsbAcm(Identity(0x1209, 0x0007, "GOOD"), "/dev/null"), "ttyACM0");
    keysim::UsbSerialIdentity spoiled = Identity(0x0403, 0x6001, "SPOILED");
    spoiled.usbPortPath = "1-9";
    std::string tty = tree.addUsbAcm(spoiled, "/dev/null");
    ASSERT_EQ(tty, "ttyACM1");
    c.spoil(tree, tree.deviceFolderOf(tty), tty);
    // Two passes, so whatever the first learned cannot change the second.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::string> ids;
      for (const Listed &port : ListPorts()) ids.push_back(port.instanceId);
      std::vector<std::string> expected = {"USB\\VID_1209&PID_0007\\GOOD"};
      expected.insert(expected.end(), c.ids.begin(), c.ids.end());
      EXPECT_EQ(ids, expected) << "pass " << pass;
    }
  }
}

// A root that is itself a link cycle, or whose class folder is one, lists nothing.
TEST(EnumPorts, ACyclicRootListsNothing) {
  keysim::FakeDeviceTree tree;
  ASSERT_NE(tree.addUsbAcm(Identity(0x1209, 0x0007, "K"), "/dev/null"), "");
  fs::path loop = fs::path(tree.root()) / "loop";
  fs::create_symlink("loop", loop);
  ::setenv("VUROVA2_SYSFS_ROOT", loop.c_str(), 1);
  EXPECT_TRUE(ListPorts().empty());
  ::setenv("VUROVA2_SYSFS_ROOT", tree.sysRoot().c_str(), 1);
  EXPECT_EQ(ListPorts().size(), 1u);

  keysim::FakeDeviceTree cyclic;
  ASSERT_NE(cyclic.addUsbAcm(Identity(0x1209, 0x0007, "K"), "/dev/null"), "");
  fs::path cls = fs::path(cyclic.sysRoot()) / "class/tty";
  // The class folder is moved aside and replaced by a link named tty that points to itself.
  fs::rename(cls, fs::path(cyclic.sysRoot()) / "class/tty.real");
  fs::create_symlink("tty", cls);
  EXPECT_TRUE(ListPorts().empty());
}

// Whatever this machine has, the listing is well formed and nothing crashes.
TEST(EnumRealSystem, ListingOfThisMachineIsWellFormed) {
  ::unsetenv("VUROVA2_SYSFS_ROOT");
  ::unsetenv("VUROVA2_DEV_ROOT");
  // Any text, then " (COMn)" with n free of leading zeros.
  const std::regex friendly(R"(.+ \(COM[1-9][0-9]*\))");
  // Three backslash-separated parts, the last made of printable ASCII without spaces.
  const std::regex id(R"([A-Z0-9_&:.-]+\\[A-Z0-9_&:.-]+\\[!-~]+)");
  for (const Listed &port : ListPorts()) {
    SCOPED_TRACE(port.instanceId);
    EXPECT_TRUE(std::regex_match(port.friendlyName, friendly)) << port.friendlyName;
    EXPECT_FALSE(port.description.empty());
    EXPECT_LT(port.instanceId.size(), 200u);
    EXPECT_TRUE(std::regex_match(port.instanceId, id));
  }
}

}  // namespace
