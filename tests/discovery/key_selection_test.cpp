// Choosing one key among several: what discovery then counts, and how a key chosen by its port
// is followed by its serial number.
#include "discovery/key_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "discovery/port_entry_parse.h"

namespace {

struct ListDeleter {
  void operator()(PortList *list) const { std::free(list); }
};
using ListPtr = std::unique_ptr<PortList, ListDeleter>;

// Keys on the given COM numbers with the given instance tails (serial numbers).
ListPtr KeysAt(std::initializer_list<std::pair<int, const char *>> keys) {
  ListPtr list(PortListCreate());
  for (const auto &key : keys) {
    char name[64], id[128];
    std::snprintf(name, sizeof name, "REDere Zud 2.0 (COM%d)", key.first);
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\%s", KEY_USB_VID, KEY_USB_PID, key.second);
    EXPECT_EQ(PortListAddDevice(list.get(), name, id), 0);
  }
  return list;
}

class KeySelection : public ::testing::Test {
 protected:
  void TearDown() override { KeySelectionClear(); }
};

TEST_F(KeySelection, NothingChosenCountsEveryKey) {
  ListPtr list = KeysAt({{3, "SIM0001"}, {4, "SIM0002"}});
  EXPECT_FALSE(KeySelectionActive());
  EXPECT_EQ(PortListCountKeys(list.get()), 2);
  char text[64] = "x";
  KeySelectionDescribe(text, sizeof text);
  EXPECT_STREQ(text, "");
}

TEST_F(KeySelection, AChosenSerialIsTheOnlyKeyCountedWhateverItsPortOrCase) {
  ListPtr list = KeysAt({{3, "SIM0001"}, {4, "SIM0002"}, {9, "SIM0003"}});
  ASSERT_EQ(KeySelectionChooseSerial("sim0002"), 0);
  EXPECT_EQ(PortListCountKeys(list.get()), 1);
  EXPECT_EQ(PortListLowestKeyPort(list.get()), 4);
  EXPECT_FALSE(PortListIsKeyPort(list.get(), 3));
  EXPECT_STREQ(PortListKeySerial(list.get(), 4), "SIM0002");
  // Back on another COM number, it is still the one.
  ListPtr moved = KeysAt({{3, "SIM0001"}, {12, "SIM0002"}});
  EXPECT_EQ(PortListLowestKeyPort(moved.get()), 12);
  ListPtr gone = KeysAt({{3, "SIM0001"}, {9, "SIM0003"}});
  EXPECT_EQ(PortListCountKeys(gone.get()), 0);
  char text[64];
  KeySelectionDescribe(text, sizeof text);
  EXPECT_STREQ(text, "serial number sim0002");
}

TEST_F(KeySelection, AKeyChosenByItsPortIsFollowedByTheSerialNumberItWasSeenWith) {
  ASSERT_EQ(KeySelectionChoosePort(4), 0);
  ListPtr first = KeysAt({{3, "SIM0001"}, {4, "SIM0002"}});
  EXPECT_EQ(PortListCountKeys(first.get()), 1);
  KeySelectionLearn(first.get());
  // After a restart the key is on COM 5 and another key took COM 4.
  ListPtr later = KeysAt({{4, "SIM0009"}, {5, "SIM0002"}});
  EXPECT_EQ(PortListLowestKeyPort(later.get()), 5);
  EXPECT_EQ(PortListCountKeys(later.get()), 1);
  char text[64];
  KeySelectionDescribe(text, sizeof text);
  EXPECT_STREQ(text, "COM 4");
  // A key with no serial number stays chosen by its port.
  ASSERT_EQ(KeySelectionChoosePort(6), 0);
  ListPtr noSerial = KeysAt({{6, "5&2C3B&0&2"}, {7, "SIM0001"}});
  KeySelectionLearn(noSerial.get());
  EXPECT_EQ(PortListLowestKeyPort(noSerial.get()), 6);
}

TEST_F(KeySelection, ChoicesNoInstanceIdCanCarryAreRefused) {
  for (const char *serial : {"", "SIM 01", "SIM\\01", "SIM,01", "SIM\t1", "caf\xC3\xA9"}) {
    EXPECT_EQ(KeySelectionChooseSerial(serial), -1) << serial;
    EXPECT_FALSE(KeySelectionSerialUsable(serial)) << serial;
  }
  EXPECT_EQ(KeySelectionChooseSerial(nullptr), -1);
  EXPECT_EQ(KeySelectionChooseSerial(std::string(128, 'A').c_str()), -1);
  EXPECT_EQ(KeySelectionChooseSerial(std::string(127, 'A').c_str()), 0);
  for (int port : {0, -1, 256}) EXPECT_EQ(KeySelectionChoosePort(port), -1) << port;
  EXPECT_FALSE(KeySelectionMatches(nullptr));
}

}  // namespace
