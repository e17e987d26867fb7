// What each published key situation shows, shared by the dialog and the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/key_situation.h"

namespace {

// FormatUpgradingText below shows this value as "1.46", and 0x2005 as "2.5".
constexpr int kImageVersion = 0x102E;  // 1.46
// Keys of another type, here 2 or 128, are OTHER_TYPE; type 1 with version 0 is the bootloader
// row.
constexpr int kImageType = 129;

// Each row holds the inputs to DescribeKeySituation (count, COM port, the key's version and type,
// probe failure code and text) followed by every view field it must produce. probeFailure defaults
// to 0, meaning the probe succeeded.
struct Row {
  const char *name;
  int keyCount, comPort, keyAppVersion, keyAppType;
  int situation;
  const char *connection;
  bool keyTextsShown;
  const char *status;
  int statusColor;
  bool firmwareAlert;
  const char *startButton;
  bool startEnabled;
  std::vector<std::string> listLines;
  int probeFailure = 0;
  const char *probeFailText = "";
};

// A count of -1 means no count has been published yet. Rows show that the situation is chosen in
// this order: the count, then any probe failure (which hides even bootloader values), then
// bootloader, then type, and only then version. A newer version of the right type is still
// updatable, and the same version of another type is not.
const Row kRows[] = {
    {"CountNotYetPublished",
     -1,
     -2,
     0,
     0,
     KEY_SITUATION_NONE,
     "",
     false,
     "",
     STATUS_NORMAL,
     false,
     "Not Ready",
     false,
     {}},
    {"NoKey",
     0,
     -2,
     0,
     0,
     KEY_SITUATION_NO_KEY,
     "No VUDire Keys are connected.  ",
     false,
     "Please connect one VUDire Key",
     STATUS_NORMAL,
     false,
     "Not Ready",
     false,
     {}},
    // The versions of a key probed earlier are still published, and must not matter.
    {"ThreeKeys",
     3,
     4,
     kImageVersion - 2,
     kImageType,
     KEY_SITUATION_SEVERAL_KEYS,
     " ",
     false,
     "More than one VUDire Key is connected.  Connect only one!!!",
     STATUS_ERROR,
     false,
     "Not Ready",
     false,
     {" ", "3 VUDire Keys are connected.", "Connect only one VUDire Key at a time."}},
    {"UpToDate",
     1,
     7,
     kImageVersion,
     kImageType,
     KEY_SITUATION_UP_TO_DATE,
     "COM 7",
     true,
     "REDere Zud 2.0 already up-to-date.  Insert another key to update.",
     STATUS_NORMAL,
     false,
     "Not Ready",
     false,
     {" ", "REDere Zud 2.0 connected on COM 7", "REDere Zud 2.0 already up-to-date.  Insert another key to upgrade."}},
    {"OlderVersion",
     1,
     12,
     0x102C,
     kImageType,
     KEY_SITUATION_UPDATABLE,
     "COM 12",
     true,
     "Click 'Start Update' to begin.",
     STATUS_NORMAL,
     false,
     "Start Update",
     true,
     {" ", "REDere Zud 2.0 connected on COM 12", "Click 'Start Update' to update firmware."}},
    // A newer key of the same type is offered the image too: a downgrade.
    {"NewerVersion",
     1,
     3,
     0x1031,
     kImageType,
     KEY_SITUATION_UPDATABLE,
     "COM 3",
     true,
     "Click 'Start Update' to begin.",
     STATUS_NORMAL,
     false,
     "Start Update",
     true,
     {" ", "REDere Zud 2.0 connected on COM 3", "Click 'Start Update' to update firmware."}},
    {"OtherType",
     1,
     5,
     0x102C,
     2,
     KEY_SITUATION_OTHER_TYPE,
     "COM 5",
     true,
     "REDere Zud 2.0 cannot be updated.  Please contact Tech Support.",
     STATUS_NORMAL,
     true,
     "Not Ready",
     false,
     {" ", "REDere Zud 2.0 connected on COM 5", "REDere Zud 2.0 cannot be updated.  Please contact Tech Support."}},
    // A key whose update was cut short runs its bootloader: it is offered the image to repair it.
    {"InBootloader",
     1,
     6,
     0x0000,
     1,
     KEY_SITUATION_IN_BOOTLOADER,
     "COM 6",
     true,
     "An earlier update did not finish: click 'Start Update' to restore the key's firmware.",
     STATUS_NORMAL,
     false,
     "Start Update",
     true,
     {" ", "REDere Zud 2.0 connected on COM 6",
      "The key is in its bootloader: an earlier update did not finish. Click 'Start Update' to restore its firmware."}},
    // A key that cannot be probed shows none of the versions still published from before, and
    // nothing of it is offered; the worker has logged its cause.
    {"ProbeFailed",
     1,
     3,
     kImageVersion - 2,
     kImageType,
     KEY_SITUATION_PROBE_FAILED,
     "COM 3",
     false,
     "No permission to open COM 3 (/dev/ttyACM0).",
     STATUS_ERROR,
     false,
     "Not Ready",
     false,
     {},
     1,
     "No permission to open COM 3 (/dev/ttyACM0)."},
    {"ProbeFailedInBootloader",
     1,
     3,
     0,
     1,
     KEY_SITUATION_PROBE_FAILED,
     "COM 3",
     false,
     "The key on COM 3 does not answer.",
     STATUS_ERROR,
     false,
     "Not Ready",
     false,
     {},
     3,
     "The key on COM 3 does not answer."},
    {"SameVersionOtherType",
     1,
     5,
     kImageVersion,
     128,
     KEY_SITUATION_OTHER_TYPE,
     "COM 5",
     true,
     "REDere Zud 2.0 cannot be updated.  Please contact Tech Support.",
     STATUS_NORMAL,
     true,
     "Not Ready",
     false,
     {" ", "REDere Zud 2.0 connected on COM 5", "REDere Zud 2.0 cannot be updated.  Please contact Tech Support."}},
};

TEST(KeySituation, EachSituationShowsItsTextsAndStates) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    KeySituationView view;
    // Filling every byte first makes any field the call leaves unset show up as a mismatch instead
    // of passing by chance.
    std::memset(&view, 0x5A, sizeof view);  // nothing may be left from before
    ASSERT_EQ(DescribeKeySituation(row.keyCount, row.comPort, row.probeFailure, row.probeFailText, row.keyAppVersion,
                                   row.keyAppType, kImageVersion, kImageType, &view),
              0);
    EXPECT_EQ(view.situation, row.situation);
    EXPECT_STREQ(view.connectionText, row.connection);
    EXPECT_EQ(view.keyTextsShown, row.keyTextsShown);
    EXPECT_STREQ(view.statusText, row.status);
    EXPECT_EQ(view.statusColor, row.statusColor);
    EXPECT_EQ(view.firmwareAlert, row.firmwareAlert);
    EXPECT_STREQ(view.startButtonText, row.startButton);
    EXPECT_EQ(view.startEnabled, row.startEnabled);
    // These ASSERTs stop the test before the vector reads past listLines when the count is out of
    // range.
    ASSERT_GE(view.listLineCount, 0);
    ASSERT_LE(view.listLineCount, SITUATION_LIST_LINES);
    std::vector<std::string> lines(view.listLines, view.listLines + view.listLineCount);
    EXPECT_EQ(lines, row.listLines);
  }
}

// Each formatter writes within the size it is given, not within the array's size.
TEST(KeySituation, UpdateTextsAreFormattedWithinTheirBuffers) {
  char text[200];
  ASSERT_EQ(FormatUpgradingText(kImageVersion, text, sizeof text), 0);
  EXPECT_STREQ(text, "Upgrading key to ver 1.46 ");
  // With 0x8000 set the value is 0xA005, yet it prints as "2.5".
  ASSERT_EQ(FormatUpgradingText(0x8000 | 0x2005, text, sizeof text), 0);  // the engineering bit is not shown
  EXPECT_STREQ(text, "Upgrading key to ver 2.5 ");
  ASSERT_EQ(FormatUpdateFailedText("Couldn't communicate with key.", text, sizeof text), 0);
  EXPECT_STREQ(text, "Update failed - Couldn't communicate with key.");
  // A null reason leaves only the prefix.
  ASSERT_EQ(FormatUpdateFailedText(nullptr, text, sizeof text), 0);
  EXPECT_STREQ(text, "Update failed - ");
  EXPECT_STREQ(UPDATE_COMPLETED_TEXT, "Update completed!!");
  ASSERT_EQ(FormatLogFileFailedText(13, text, sizeof text), 0);
  EXPECT_STREQ(text, "The log file cannot be written (error 13); the update works without it.");

  char small[10];
  std::memset(small, 'x', sizeof small);
  // With size 8, seven characters and the terminating NUL are written. small[8] keeping its 'x'
  // proves nothing is written past the given size.
  ASSERT_EQ(FormatUpgradingText(kImageVersion, small, 8), 0);
  EXPECT_STREQ(small, "Upgradi");
  EXPECT_EQ(small[8], 'x');
  std::string longReason(500, 'r');
  // A size of 1 fits only the NUL, whatever the reason's length.
  ASSERT_EQ(FormatUpdateFailedText(longReason.c_str(), small, 1), 0);
  EXPECT_STREQ(small, "");
}

// A null output or a size of zero or less is refused with a negative result. text still holding
// "abc" shows a refused call writes nothing.
TEST(KeySituation, NullOrEmptyOutputsAreRefused) {
  char text[4] = "abc";
  EXPECT_LT(DescribeKeySituation(1, 3, 0, "", 0, 0, kImageVersion, kImageType, nullptr), 0);
  EXPECT_LT(FormatUpgradingText(kImageVersion, nullptr, 200), 0);
  EXPECT_LT(FormatUpgradingText(kImageVersion, text, 0), 0);
  EXPECT_LT(FormatUpdateFailedText("r", nullptr, 200), 0);
  EXPECT_LT(FormatUpdateFailedText("r", text, -1), 0);
  EXPECT_LT(FormatLogFileFailedText(5, nullptr, 200), 0);
  EXPECT_LT(FormatLogFileFailedText(5, text, 0), 0);
  EXPECT_STREQ(text, "abc");
}

}  // namespace
