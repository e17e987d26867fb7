// The words a key's owner reads when the key cannot be probed, and the log file's line.
#include <gtest/gtest.h>

#include <string>

#include "app/probe_failure.h"

namespace {

struct Row {
  const char *name;
  ProbeFailureReport report;
  const char *status;
  const char *log;
};

const Row kRows[] = {
    {"Permission", {PROBE_NO_PERMISSION, 3, "/dev/ttyACM0", "", 13, 5},
     "No permission to open COM 3 (/dev/ttyACM0). Run this program once as root with /InstallDriver, or join the "
     "dialout group.",
     "Key on COM 3 (/dev/ttyACM0) not probed: permission denied (error 5, host error 13)"},
    {"BusyByModemManager", {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "ModemManager", 11, 5},
     "COM 4 (/dev/ttyACM1) is in use by ModemManager. Run this program once as root with /InstallDriver to keep it "
     "away.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 11, held by ModemManager)"},
    {"BusyByAnother", {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", "minicom", 16, 5},
     "COM 4 (/dev/ttyACM1) is in use by minicom. Close minicom to go on.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 16, held by minicom)"},
    {"BusyByNobodyKnown", {PROBE_PORT_BUSY, 4, "/dev/ttyACM1", nullptr, 16, 5},
     "COM 4 (/dev/ttyACM1) is in use by another program. Close that program to go on.",
     "Key on COM 4 (/dev/ttyACM1) not probed: port busy (error 5, host error 16)"},
    {"NoAnswerWithoutNode", {PROBE_NO_ANSWER, 12, nullptr, nullptr, 0, 0},
     "The key on COM 12 does not answer. Unplug it and plug it in again.",
     "Key on COM 12 not probed: the key does not answer (error 0, host error 0)"},
    {"NotAPort", {PROBE_NOT_A_PORT, 2, "/dev/ttyACM0", "", 25, 1}, "COM 2 (/dev/ttyACM0) is not a serial device.",
     "Key on COM 2 (/dev/ttyACM0) not probed: not a serial device (error 1, host error 25)"},
    {"Other", {PROBE_OPEN_FAILED, 2, "/dev/ttyACM0", "", 24, 4}, "COM 2 (/dev/ttyACM0) cannot be opened (error 4).",
     "Key on COM 2 (/dev/ttyACM0) not probed: cannot be opened (error 4, host error 24)"},
};

TEST(ProbeFailure, EachCauseIsToldInItsOwnWords) {
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    char status[PROBE_TEXT_SIZE];
    char log[PROBE_TEXT_SIZE + 100];
    ASSERT_EQ(DescribeProbeFailure(&row.report, status, sizeof status, log, sizeof log), 0);
    EXPECT_STREQ(status, row.status);
    EXPECT_STREQ(log, row.log);
  }
}

TEST(ProbeFailure, LongNamesAreCutInsideTheBuffersAndSuccessIsNoFailure) {
  std::string longPath(1000, 'p');
  std::string longHolder(1000, 'h');
  ProbeFailureReport report{PROBE_PORT_BUSY, 9999, longPath.c_str(), longHolder.c_str(), 16, 5};
  char status[40];
  char log[40];
  ASSERT_EQ(DescribeProbeFailure(&report, status, sizeof status, log, sizeof log), 0);
  EXPECT_EQ(std::string(status).size(), sizeof status - 1);
  EXPECT_EQ(std::string(log).size(), sizeof log - 1);
  report.failure = PROBE_SUCCEEDED;
  EXPECT_EQ(DescribeProbeFailure(&report, status, sizeof status, log, sizeof log), -1);
  EXPECT_EQ(DescribeProbeFailure(nullptr, status, sizeof status, log, sizeof log), -1);
}

}  // namespace
