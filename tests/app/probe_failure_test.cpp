// The words a key's owner reads when the key cannot be probed, in each platform's own terms, and
// the log file's line, which is the same on both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/probe_failure.h"

namespace {

// Each row holds one report with its expected Linux status, detail and log. The log is expected to
// be identical for both word sets.
struct Row {
  const char *name;
  // From the log texts, the fields are in this order: failure kind, COM number, device node,
  // holder, host error, error, likely holder, and the system's own words. For example, {..., 13,
  // 5, ...} gives "error 5, host error 13".
  ProbeFailureReport report;
  const char *status;
  const char *detail;
  const char *log;
  // The Windows column where it differs; nullptr where the words are the same.
  const char *windowsStatus = nullptr;
  const char *windowsDetail = nullptr;
};

// Rows whose holder is hidden share this Windows text, which names neither the likely service nor
// any fix.
#define WINDOWS_BUSY_STATUS "Another program uses COM 4 (/dev/ttyACM1): close it to go on"
#define WINDOWS_BUSY_DETAIL                                                                                 \
  "Another program uses COM 4 (/dev/ttyACM1), such as a terminal program or another copy of this updater. " \
  "Close it and the key is used. The key is tried again every 2 seconds."

// Rows show that an empty holder and a null holder are treated alike, as hidden. A holder that is
// seen wins over likelyHolder, and a null device node drops the "(/dev/...)" part. The Windows
// words differ from Linux only for permission failures, for a ModemManager holder and for a hidden
// holder.
const Row kRows[] = {
    {"Permission",
     {PROBE_NO_PERMISSION, 3, "/dev/ttyACM0", "", 13, 5, nullptr, nullptr},
     "No permission for COM 3 (/dev/ttyACM0): run as root with /InstallDriver",
     "This user may not open COM 3 (/dev/ttyACM0). Run this program once as root with /InstallDriver (it gives the "
     "logged-in user the key), or join the dialout group and log in again. The key is tried again every 2 seconds.",
     "Key on COM 3 (/dev/ttyACM0) not probed: permission denied (error 5, host error 13)",
     "Windows refused COM 3 (/dev/ttyACM0): plug the key in again",
     "Windows refused this user access to COM 3 (/dev/ttyACM0). Unplug the key and plug it in again; if that does "
     "not help, restart Windows. The key is tried again every 2 seconds."},
    {"BusyByModemManager",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "ModemManager", 11, 5, nullptr, nullptr},
     "ModemManager holds COM 4 (/dev/ttyACM1): run as root with /InstallDriver",
     "ModemManager holds COM 4 (/dev/ttyACM1). Run this program once as root with /InstallDriver: it tells "
     "ModemManager to leave the key alone. The key is tried again every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 11, held by ModemManager)",
     "ModemManager holds COM 4 (/dev/ttyACM1): close it to go on",
     "ModemManager holds COM 4 (/dev/ttyACM1). Close it. The key is tried again every 2 seconds."},
    {"BusyByAnother",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "minicom", 16, 5, nullptr, nullptr},
     "minicom holds COM 4 (/dev/ttyACM1): close it to go on",
     "minicom holds COM 4 (/dev/ttyACM1). Close it. The key is tried again every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 16, held by minicom)"},
    // An ordinary user cannot see the descriptors of root's services, only their names.
    {"BusyByAHiddenProgramWhileModemManagerRuns",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "", 11, 5, "ModemManager", nullptr},
     "ModemManager likely holds COM 4 (/dev/ttyACM1): run sudo vurova2 /InstallDriver",
     "Another program holds COM 4 (/dev/ttyACM1), likely ModemManager, which runs as root. Run sudo vurova2 "
     "/InstallDriver once: it writes the rule that makes ModemManager leave the key alone. The key is tried again "
     "every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 11, holder hidden, ModemManager runs)",
     WINDOWS_BUSY_STATUS,
     WINDOWS_BUSY_DETAIL},
    {"BusyByAHiddenProgramWhileBrlttyRuns",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", nullptr, 11, 5, "brltty", nullptr},
     "brltty likely holds COM 4 (/dev/ttyACM1): stop it as root to go on",
     "Another program holds COM 4 (/dev/ttyACM1), likely brltty, which runs as another user. Stop it as root if it "
     "is not needed. If ModemManager holds it, sudo vurova2 /InstallDriver makes it leave the key alone. The key is "
     "tried again every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 11, holder hidden, brltty runs)",
     WINDOWS_BUSY_STATUS,
     WINDOWS_BUSY_DETAIL},
    {"BusyByAHiddenProgramAndNoKnownServiceRuns",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", nullptr, 16, 5, "", nullptr},
     "Another program holds COM 4 (/dev/ttyACM1): run sudo vurova2 /InstallDriver",
     "A program this user cannot see holds COM 4 (/dev/ttyACM1). If it is ModemManager, run sudo vurova2 "
     "/InstallDriver once: it writes the rule that makes ModemManager leave the key alone. Otherwise close it as "
     "root. The key is tried again every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 16, holder hidden)",
     WINDOWS_BUSY_STATUS,
     WINDOWS_BUSY_DETAIL},
    // A holder that is seen is named, whatever else runs.
    {"BusyByASeenProgramWhileModemManagerRuns",
     {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "minicom", 16, 5, "ModemManager", nullptr},
     "minicom holds COM 4 (/dev/ttyACM1): close it to go on",
     "minicom holds COM 4 (/dev/ttyACM1). Close it. The key is tried again every 2 seconds.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 16, held by minicom)"},
    {"NoAnswerWithoutNode",
     {PROBE_NO_ANSWER, 12, nullptr, nullptr, 0, 0, nullptr, nullptr},
     "The key on COM 12 does not answer: plug it in again",
     "The key on COM 12 does not answer. Unplug it and plug it in again. The key is tried again every 2 seconds.",
     "Key on COM 12 not probed: the key does not answer (error 0, host error 0)"},
    {"NotAPort",
     {PROBE_NOT_A_PORT, 2, "/dev/ttyACM0", "", 25, 1, nullptr, nullptr},
     "COM 2 (/dev/ttyACM0) is not a serial device",
     "COM 2 (/dev/ttyACM0) is not a serial device, so it cannot be the key. The key is tried again every 2 seconds.",
     "Key on COM 2 (/dev/ttyACM0) not probed: not a serial device (error 1, host error 25)"},
    {"Other",
     {PROBE_OPEN_FAILED, 2, "/dev/ttyACM0", "", 24, 4, nullptr, nullptr},
     "COM 2 (/dev/ttyACM0) cannot be opened (error 4)",
     "COM 2 (/dev/ttyACM0) cannot be opened (error 4). The key is tried again every 2 seconds.",
     "Key on COM 2 (/dev/ttyACM0) not probed: cannot be opened (error 4, host error 24)"},
    {"OtherInTheSystemsWords",
     {PROBE_OPEN_FAILED, 7, nullptr, nullptr, 0, 2, nullptr, "The system cannot find the file specified"},
     "COM 7 cannot be opened: The system cannot find the file specified (error 2)",
     "COM 7 cannot be opened: The system cannot find the file specified (error 2). The key is tried "
     "again every 2 seconds.",
     "Key on COM 7 not probed: cannot be opened (error 2, host error 0)"},
};

TEST(ProbeFailure, EachCauseIsToldInItsOwnWordsOnEachPlatform) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    ProbeFailureTexts texts;
    ASSERT_EQ(DescribeProbeFailureIn(&row.report, PROBE_WORDS_LINUX, &texts), 0);
    EXPECT_STREQ(texts.status, row.status);
    EXPECT_STREQ(texts.detail, row.detail);
    EXPECT_STREQ(texts.log, row.log);
    // Whole, not cut at the buffer; the offscreen dialog tests measure that it fits the field.
    EXPECT_LT(strlen(texts.detail), sizeof texts.detail - 1);
    ProbeFailureTexts windows;
    ASSERT_EQ(DescribeProbeFailureIn(&row.report, PROBE_WORDS_WINDOWS, &windows), 0);
    EXPECT_STREQ(windows.status, row.windowsStatus != nullptr ? row.windowsStatus : row.status);
    EXPECT_STREQ(windows.detail, row.windowsDetail != nullptr ? row.windowsDetail : row.detail);
    // The same report must give the same log line under Windows words.
    EXPECT_STREQ(windows.log, row.log);
    EXPECT_LT(strlen(windows.detail), sizeof windows.detail - 1);
  }
}

// A Windows user cannot act on a device rule, root or a Linux service; a holder's own name is
// the only place such a word may come from.
TEST(ProbeFailure, TheWindowsWordsNameNothingOfLinux) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    ProbeFailureTexts texts;
    ASSERT_EQ(DescribeProbeFailureIn(&row.report, PROBE_WORDS_WINDOWS, &texts), 0);
    for (std::string text : {std::string(texts.status), std::string(texts.detail)}) {
      // The holder's own name is removed first, because it may itself be a Linux word:
      // "ModemManager holds COM 4" is the expected Windows status.
      std::string holder = row.report.holder != nullptr ? row.report.holder : "";
      // The non-empty guard matters because find("") always matches at 0, and erasing nothing
      // would loop forever.
      for (size_t at; !holder.empty() && (at = text.find(holder)) != std::string::npos;) text.erase(at, holder.size());
      for (const char *word :
           {"sudo", "root", "/dev/tty", "dialout", "udev", "ModemManager", "InstallDriver", "brltty", "rule"}) {
        // The device node is the report's, shown as given; the words around it are the program's.
        std::string words = text;
        // Exactly 14 characters are erased, the length of "(/dev/ttyACM0)" or "(/dev/ttyACM1)".
        // That covers only nodes of this length, as all of this table's nodes are.
        for (size_t at; (at = words.find("(/dev/tty")) != std::string::npos;) words.erase(at, 14);
        EXPECT_EQ(words.find(word), std::string::npos) << word << " in \"" << text << '"';
      }
    }
  }
}

TEST(ProbeFailure, TheHostsOwnWordsAreChosen) {
#ifdef _WIN32
  // The word set is chosen when compiling, by platform.
  EXPECT_EQ(ProbeWordsOfThisHost(), PROBE_WORDS_WINDOWS);
#else
  EXPECT_EQ(ProbeWordsOfThisHost(), PROBE_WORDS_LINUX);
#endif
  for (const Row &row : kRows) {
    ProbeFailureTexts chosen, expected;
    // DescribeProbeFailure must give the same texts as DescribeProbeFailureIn with the host's word
    // set.
    ASSERT_EQ(DescribeProbeFailure(&row.report, &chosen), 0);
    ASSERT_EQ(DescribeProbeFailureIn(&row.report, ProbeWordsOfThisHost(), &expected), 0);
    EXPECT_STREQ(chosen.status, expected.status);
    EXPECT_STREQ(chosen.detail, expected.detail);
  }
  ProbeFailureTexts texts;
  // A word-set value outside [0, PROBE_WORDS_COUNT) is refused with -1.
  EXPECT_EQ(DescribeProbeFailureIn(&kRows[0].report, PROBE_WORDS_COUNT, &texts), -1);
  EXPECT_EQ(DescribeProbeFailureIn(&kRows[0].report, -1, &texts), -1);
}

TEST(ProbeFailure, LongNamesAreCutInsideTheTextsAndSuccessIsNoFailure) {
  std::string longPath(1000, 'p');
  std::string longHolder(1000, 'h');
  // A 1000-character path and holder would overflow any text if copied whole.
  ProbeFailureReport report{PROBE_PORT_BUSY, 9999, longPath.c_str(), longHolder.c_str(), 16, 5, nullptr, nullptr};
  ProbeFailureTexts texts;
  ASSERT_EQ(DescribeProbeFailureIn(&report, PROBE_WORDS_LINUX, &texts), 0);
  EXPECT_LT(strlen(texts.status), sizeof texts.status);
  // The holder is cut to a prefix, here at least 60 'h's, so the rest of the sentence and the
  // start of the path still fit in the status.
  EXPECT_NE(std::string(texts.status).find(std::string(60, 'h') + " holds COM 9999 (ppp"), std::string::npos);
  report.holder = "";
  report.likelyHolder = longHolder.c_str();
  ASSERT_EQ(DescribeProbeFailureIn(&report, PROBE_WORDS_LINUX, &texts), 0);
  // A hidden holder with a long likely holder is cut the same way, keeping "likely holds".
  EXPECT_NE(std::string(texts.status).find(std::string(60, 'h') + " likely holds COM 9999 (ppp"), std::string::npos);
  report.failure = PROBE_SUCCEEDED;
  // A report of success, or a null report, is no failure to describe and returns -1.
  EXPECT_EQ(DescribeProbeFailure(&report, &texts), -1);
  EXPECT_EQ(DescribeProbeFailure(nullptr, &texts), -1);
}

}  // namespace
