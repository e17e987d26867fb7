#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keysim/device_tree.h"
#include "win32/kernel.h"
#include "win32/seams_comm.h"
#include "win32/setupapi.h"

namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string friendlyName;
  std::string description;
  std::string instanceId;
};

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
std::vector<Listed> ListPorts() {
  GUID guid{};
  DWORD count = 0;
  EXPECT_TRUE(SetupDiClassGuidsFromNameExA("Ports", &guid, 1, &count, nullptr, nullptr));
  EXPECT_EQ(count, 1u);
  HDEVINFO set = SetupDiGetClassDevsExA(&guid, nullptr, nullptr, DIGCF_PRESENT, nullptr, nullptr, nullptr);
  EXPECT_NE(set, INVALID_HANDLE_VALUE);
  std::vector<Listed> listed;
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    Listed entry;
    entry.friendlyName = Property(set, &data, SPDRP_FRIENDLYNAME);
    entry.description = Property(set, &data, SPDRP_DEVICEDESC);
    char id[200] = {};
    EXPECT_EQ(CM_Get_Device_ID_ExA(data.DevInst, id, sizeof(id), 0, nullptr), CR_SUCCESS);
    entry.instanceId = id;
    listed.push_back(entry);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return listed;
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
  tree.addLegacyPort(0);
  tree.addLegacyPort(1);
  keysim::UsbSerialIdentity adapter = Identity(0x0403, 0x6001, "", "FT232R USB UART");
  adapter.usbPortPath = "1-4.2";
  ASSERT_NE(tree.addUsbSerialAdapter(adapter, "/dev/null"), "");
  ASSERT_NE(tree.addUsbAcm(Identity(0xabcd, 0xef01, "", "Odd Gadget"), "/dev/null"), "");

  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 3u);  // the legacy ports without hardware are left out
  // Listed by tty name; numbered in sorted order of the instance ids.
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\KEY42");
  EXPECT_EQ(ports[0].friendlyName, "REDere Zud 2.0 (COM2)");
  EXPECT_EQ(ports[0].description, "REDere Zud 2.0");
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_ABCD&PID_EF01\\1-3");  // no serial: the USB port path
  EXPECT_EQ(ports[1].friendlyName, "Odd Gadget (COM3)");
  EXPECT_EQ(ports[2].instanceId, "USB\\VID_0403&PID_6001\\1-4.2");
  EXPECT_EQ(ports[2].friendlyName, "FT232R USB UART (COM1)");
}

TEST(EnumPorts, LegacyPortWithHardwareIsACommunicationsPort) {
  keysim::FakeDeviceTree tree;
  tree.addLegacyPort(0);
  Write(tree.deviceFolderOf("ttyS0") + "/type", "4\n");  // a 16550A was found
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].friendlyName, "Communications Port (COM1)");
  EXPECT_EQ(ports[0].description, "Communications Port");
  EXPECT_EQ(ports[0].instanceId.rfind("PLATFORM\\", 0), 0u) << ports[0].instanceId;
  EXPECT_EQ(ports[0].instanceId.find("USB"), std::string::npos);
}

TEST(EnumPorts, SpoiledUsbAttributesLeaveTheDeviceOut) {
  struct Case {
    const char *what;
    const char *file;
    const char *content;  // null: remove the file
  };
  const Case cases[] = {
      {"missing idVendor", "idVendor", nullptr},
      {"empty idVendor", "idVendor", ""},
      {"non-hex idVendor", "idVendor", "12g4\n"},
      {"short idProduct", "idProduct", "7\n"},
      {"long idProduct", "idProduct", "000007\n"},
      {"idVendor a folder", "idVendor/", ""},
      {"idVendor a fifo", "idVendor|", ""},
      {"no serial and no usable port path", "serial", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    keysim::FakeDeviceTree tree;
    keysim::UsbSerialIdentity identity = Identity(0x1209, 0x0007, "S1");
    identity.usbPortPath = std::strcmp(c.what, "no serial and no usable port path") == 0 ? "9-x" : "";
    std::string tty = tree.addUsbAcm(identity, "/dev/null");
    ASSERT_NE(tty, "");
    fs::path usb = tree.deviceFolderOf(tty);
    std::string file = c.file;
    if (file.back() == '/' || file.back() == '|') {
      fs::remove(usb / file.substr(0, file.size() - 1));
      if (file.back() == '/') fs::create_directory(usb / file.substr(0, file.size() - 1));
      else ASSERT_EQ(::mkfifo((usb / file.substr(0, file.size() - 1)).c_str(), 0600), 0);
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
  Write(ttyClass / "ttyBad\\name", "x");

  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\GOOD");
}

TEST(EnumPorts, OddTextsAreMadeSafe) {
  keysim::FakeDeviceTree tree;
  // A serial Windows would not accept falls back to the port path; control characters in the
  // product string do not reach the name.
  keysim::UsbSerialIdentity identity = Identity(0x1209, 0x0007, "has space", "Bad\tName\x01");
  identity.usbPortPath = "2-1";
  ASSERT_NE(tree.addUsbAcm(identity, "/dev/null"), "");
  keysim::UsbSerialIdentity slash = Identity(0x1209, 0x0008, "a\\b", "");
  slash.usbPortPath = "2-2";
  ASSERT_NE(tree.addUsbAcm(slash, "/dev/null"), "");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_1209&PID_0007\\2-1");
  EXPECT_EQ(ports[0].description, "Bad Name");
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_1209&PID_0008\\2-2");
  EXPECT_EQ(ports[1].description, "USB Serial Device");
}

TEST(EnumPorts, UpperCaseIdsInTheTreeAreRead) {
  keysim::FakeDeviceTree tree;
  std::string tty = tree.addUsbAcm(Identity(0x1209, 0x0007, "U"), "/dev/null");
  Write(tree.deviceFolderOf(tty) + "/idVendor", "ABCD\n");
  auto ports = ListPorts();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_ABCD&PID_0007\\U");
}

TEST(EnumPorts, SizeProtocolsOfTheCalls) {
  keysim::FakeDeviceTree tree;
  ASSERT_NE(tree.addUsbAcm(Identity(0x1209, 0x0007, "SIZE"), "/dev/null"), "");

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

  const std::string name = "REDere Zud 2.0 (COM1)";
  char small[8];
  DWORD type = 0;
  EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type,
                                                 reinterpret_cast<BYTE *>(small), sizeof(small), &required));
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
  EXPECT_EQ(CM_Get_Device_ID_ExA(data.DevInst, idBuffer, static_cast<DWORD>(id.size()), 0,
                                 detail.RemoteMachineHandle),
            CR_BUFFER_SMALL);
  EXPECT_EQ(idBuffer[id.size() - 1], '\0');  // cut, but still a terminated text
  EXPECT_EQ(CM_Get_Device_ID_ExA(data.DevInst, idBuffer, static_cast<DWORD>(id.size() + 1), 0,
                                 detail.RemoteMachineHandle),
            CR_SUCCESS);
  EXPECT_EQ(idBuffer, id);
  EXPECT_EQ(CM_Get_Device_ID_ExA(0xFFFFFFu, idBuffer, sizeof(idBuffer), 0, nullptr), CR_INVALID_DEVNODE);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(EnumComNumbers, LowestFreeNumberAndStableAcrossReplug) {
  keysim::FakeDeviceTree tree;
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
  EXPECT_EQ(ports[0].friendlyName, "REDere Zud 2.0 (COM4)");
  EXPECT_EQ(ports[1].friendlyName, "REDere Zud 2.0 (COM2)");

  tree.removeTty(ttyA);
  tree.removeTty(ttyB);
  EXPECT_TRUE(ListPorts().empty());
  keysim::UsbSerialIdentity c = Identity(0x1209, 0x0007, "C");
  ASSERT_EQ(tree.addUsbAcm(c, "/dev/null"), "ttyACM0");
  ASSERT_EQ(tree.addUsbAcm(a, "/dev/null"), "ttyACM1");  // A is back under another name
  ports = ListPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0].friendlyName, "REDere Zud 2.0 (COM5)");  // C is new: numbers stay taken
  EXPECT_EQ(ports[1].friendlyName, "REDere Zud 2.0 (COM2)");
}

TEST(EnumComNumbers, SeveralSerialFunctionsOfOneDeviceGetTheirOwnIds) {
  keysim::FakeDeviceTree tree;
  keysim::UsbSerialIdentity dual = Identity(0x0403, 0x6010, "DUAL", "Dual RS232");
  std::string tty = tree.addUsbSerialAdapter(dual, "/dev/null");
  ASSERT_EQ(tty, "ttyUSB0");
  // Copy the first function as a second interface of the same USB device.
  fs::path usb = tree.deviceFolderOf(tty);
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
  EXPECT_EQ(ports[0].instanceId, "USB\\VID_0403&PID_6010&MI_00\\DUAL");
  EXPECT_EQ(ports[1].instanceId, "USB\\VID_0403&PID_6010&MI_01\\DUAL");
}

// Whatever this machine has, the listing is well formed and nothing crashes.
TEST(EnumRealSystem, ListingOfThisMachineIsWellFormed) {
  ::unsetenv("VUROVA2_SYSFS_ROOT");
  ::unsetenv("VUROVA2_DEV_ROOT");
  const std::regex friendly(R"(.+ \(COM[1-9][0-9]*\))");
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
