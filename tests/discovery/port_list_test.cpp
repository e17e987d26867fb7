// How one device's name and instance id become a PortList entry, and the three key queries.
#include "discovery/port_list.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "discovery/port_entry_parse.h"

namespace {

struct ListDeleter {
  void operator()(PortList *list) const { std::free(list); }
};
using ListPtr = std::unique_ptr<PortList, ListDeleter>;

// EXPECT_TRUE reports a failed create, but the test still receives the null list.
ListPtr NewList() {
  ListPtr list(PortListCreate());
  EXPECT_TRUE(list);
  return list;
}

// Builds a key instance id; for example, tail "0001" gives "USB\VID_<key vid>&PID_0007\0001". The
// 22-character prefix fits the 32-byte buffer.
std::string KeyId(const char *tail) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_0007\\", KEY_USB_VID);
  return prefix + std::string(tail);
}

}  // namespace

TEST(PortList, ANewListIsEmptyAndAnswersNoKey) {
  ListPtr list = NewList();
  // Every byte of the new list is checked, padding included, so any field left uninitialised would
  // fail the test.
  const char *bytes = reinterpret_cast<const char *>(list.get());
  for (size_t i = 0; i < sizeof(PortList); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(PortListCountKeys(list.get()), 0);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 0);
  for (int number : {0, 1, 7, 299, 300, -1}) EXPECT_FALSE(PortListIsKeyPort(list.get(), number));
  // A null list gives 0 or false from every query, and EnumeratePorts(nullptr) also returns 0.
  EXPECT_EQ(PortListCountKeys(nullptr), 0);
  EXPECT_EQ(PortListLowestKeyPort(nullptr), 0);
  EXPECT_FALSE(PortListIsKeyPort(nullptr, 7));
  EXPECT_EQ(EnumeratePorts(nullptr), 0);
}

TEST(PortList, DevicesAreListedFromTheirNameAndInstanceId) {
  const std::string keyId = KeyId("0001");
  // substr(8) drops the eight characters "USB\VID_", so the remainder follows a lower-case "vid_"
  // tag.
  const std::string lowerTag = "USB\\vid_" + keyId.substr(8);
  const struct {
    const char *name;
    std::string id;
    bool listed;
    int port, vendor, product;
    bool isKey;
  } cases[] = {
      {"REDere Zud 2.0 (COM7)", keyId, true, 7, KEY_USB_VID, 7, true},
      {"REDere Zud 2.0 (COM7)", "USB\\VID_1234&PID_0007\\X", true, 7, 0x1234, 7, false},
      {"REDere Zud 2.0 (COM7)", "USB\\VID_" + keyId.substr(8, 4) + "&PID_0008\\X", true, 7, KEY_USB_VID, 8, false},
      // The tags are case-sensitive: a lower-case vendor tag leaves vendorId 0.
      {"REDere Zud 2.0 (COM7)", lowerTag, true, 7, 0, 7, false},
      {"Communications Port (COM1)", "ACPI\\PNP0501\\1", true, 1, 0, 0, false},
      {"Serial (COM12) and COM3", keyId, true, 12, KEY_USB_VID, 7, true},
      {"COM301", keyId, true, 301, KEY_USB_VID, 7, true},
      // Only the first "COM" is read, and it must be followed by a number above 0.
      {"COM Port Adapter (COM4)", keyId, false, 0, 0, 0, false},
      {"Modem (COM0)", keyId, false, 0, 0, 0, false},
      {"Modem (COM-3)", keyId, false, 0, 0, 0, false},
      {"Modem (com5)", keyId, false, 0, 0, 0, false},
      {"Bluetooth link", keyId, false, 0, 0, 0, false},
      {"Huge (COM99999999999999999999)", keyId, false, 0, 0, 0, false},
      {"", keyId, false, 0, 0, 0, false},
  };
  // Each case uses a fresh list, so entries[0] holds the only device. When the add is refused with
  // -1, that slot must still read all zeros.
  for (const auto &c : cases) {
    ListPtr list = NewList();
    EXPECT_EQ(PortListAddDevice(list.get(), c.name, c.id.c_str()), c.listed ? 0 : -1) << c.name << " " << c.id;
    const PortEntry &entry = list->entries[0];
    EXPECT_EQ(entry.inUse, c.listed) << c.name;
    EXPECT_EQ(entry.portNumber, c.port) << c.name;
    EXPECT_EQ(entry.vendorId, c.vendor) << c.name << " " << c.id;
    EXPECT_EQ(entry.productId, c.product) << c.name << " " << c.id;
    EXPECT_EQ(entry.isKey, c.isKey) << c.name << " " << c.id;
    if (c.listed) {
      EXPECT_STREQ(entry.friendlyName, c.name);
      EXPECT_EQ(entry.deviceInstanceId, c.id);
    }
  }
}

TEST(PortList, LongTextsAreCutAndTheListHoldsAtMost300) {
  ListPtr list = NewList();
  std::string name = std::string(400, 'n') + " (COM2)";
  std::string id = KeyId(std::string(400, 's').c_str());
  // The name is "(COM2) " followed by 400 'n' characters. It is cut to 299 characters, but the
  // port is still 2 because the first "COM" comes before the cut.
  ASSERT_EQ(PortListAddDevice(list.get(), ("(COM2) " + name).c_str(), id.c_str()), 0);
  EXPECT_EQ(std::strlen(list->entries[0].friendlyName), 299u);
  EXPECT_EQ(list->entries[0].portNumber, 2);
  EXPECT_LE(std::strlen(list->entries[0].deviceInstanceId), 299u);

  // The loop fills the remaining slots with non-key devices on COM3 through COM301. The next add
  // is then refused, leaving the key count at 1.
  for (int i = 1; i < PORT_LIST_CAPACITY; ++i) {
    std::string numbered = "Port (COM" + std::to_string(i + 2) + ")";
    ASSERT_EQ(PortListAddDevice(list.get(), numbered.c_str(), "USB\\VID_0403&PID_6001\\A"), 0) << i;
  }
  EXPECT_EQ(PortListAddDevice(list.get(), "Late (COM900)", KeyId("L").c_str()), -1);
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  EXPECT_EQ(PortListAddDevice(nullptr, "x (COM1)", "id"), -1);
  EXPECT_EQ(PortListAddDevice(list.get(), nullptr, "id"), -1);
}

TEST(PortList, QueriesCountKeysAndChooseTheLowestBelow300) {
  const struct {
    std::vector<std::pair<int, bool>> ports;  // COM number, is a key
    int count, lowest;
  } cases[] = {
      {{{5, true}, {3, true}}, 2, 3}, {{{4, false}, {9, true}, {2, false}}, 1, 9},
      {{{301, true}}, 1, 0},          {{{300, true}, {299, true}}, 2, 299},
      {{{8, false}}, 0, 0},
  };
  // Worked cases: {301} gives a count of 1 but a lowest port of 0, and {300, 299} gives 299. No
  // case uses COM1, so it is never reported as a key port.
  for (const auto &c : cases) {
    ListPtr list = NewList();
    for (auto [number, key] : c.ports) {
      std::string name = "Dev (COM" + std::to_string(number) + ")";
      std::string id = key ? KeyId("K") : "USB\\VID_0403&PID_6001\\F";
      ASSERT_EQ(PortListAddDevice(list.get(), name.c_str(), id.c_str()), 0);
    }
    EXPECT_EQ(PortListCountKeys(list.get()), c.count);
    EXPECT_EQ(PortListLowestKeyPort(list.get()), c.lowest);
    for (auto [number, key] : c.ports) EXPECT_EQ(PortListIsKeyPort(list.get(), number), key) << number;
    EXPECT_FALSE(PortListIsKeyPort(list.get(), 1));
  }
}

TEST(PortList, TheQueriesJudgeTheIdsNotTheIsKeyFlag) {
  ListPtr list = NewList();
  ASSERT_EQ(PortListAddDevice(list.get(), "Dev (COM6)", KeyId("A").c_str()), 0);
  // Clearing isKey leaves the count at 1, because the queries re-derive key status from vendorId
  // and productId.
  list->entries[0].isKey = false;
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  // An entry not in use never counts, whatever it holds.
  list->entries[1] = list->entries[0];
  list->entries[1].inUse = false;
  list->entries[1].portNumber = 2;
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 6);
  EXPECT_FALSE(PortListIsKeyPort(list.get(), 2));
}

TEST(PortList, AKeysSerialNumberIsTheInstancePartTheSystemDidNotMakeUp) {
  struct Case {
    std::string id;
    const char *serial;
  } cases[] = {
      {KeyId("SIM0001"), "SIM0001"},
      {KeyId("5&2C8D3A4F&0&3"), ""},  // no serial number: the system's own instance
      {KeyId(""), ""},
      {KeyId("A\\B"), ""},
      {"FTDIBUS\\VID_0403+PID_6001+A\\0000", ""},
  };
  // Only a tail issued by the device counts as a serial. A tail containing '&', an empty tail, a
  // tail with a further backslash, or a non-USB enumerator each gives an empty serial.
  for (const Case &c : cases) {
    ListPtr list = NewList();
    ASSERT_EQ(PortListAddDevice(list.get(), "Key (COM4)", c.id.c_str()), 0) << c.id;
    EXPECT_STREQ(list->entries[0].serialNumber, c.serial) << c.id;
  }
  ListPtr list = NewList();
  ASSERT_EQ(PortListAddDevice(list.get(), "Adapter (COM3)", "USB\\VID_0403&PID_6001\\AB12"), 0);
  ASSERT_EQ(PortListAddDevice(list.get(), "Key (COM5)", KeyId("K5").c_str()), 0);
  // PortListKeySerial returns a serial only for a key's port. A non-key port, an unused port or a
  // null list all give "".
  EXPECT_STREQ(PortListKeySerial(list.get(), 5), "K5");
  EXPECT_STREQ(PortListKeySerial(list.get(), 3), "") << "only a key's serial is told";
  EXPECT_STREQ(PortListKeySerial(list.get(), 7), "");
  EXPECT_STREQ(PortListKeySerial(nullptr, 5), "");
}
