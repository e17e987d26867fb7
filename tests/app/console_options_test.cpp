// The console's command line: what each spelling means and what is refused, with the words the
// user then reads.
#include "app/console/console_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the program name in front as argv[0], since ParseConsoleOptions reads argc and argv the way
// main gets them. The vector is taken by value, so a case's own list is left as it was. The
// parser's return code is passed on: 0 when the line is accepted, -1 when it is refused.
int Parse(std::vector<const char *> arguments, ConsoleOptions *options, std::string *problem) {
  arguments.insert(arguments.begin(), "vurova2-console");
  return ParseConsoleOptions(static_cast<int>(arguments.size()), arguments.data(), options, problem);
}

TEST(ConsoleOptions, EachSpellingGivesItsOptions) {
  // Each row gives the arguments and every option value expected after them. The first row shows
  // the defaults: one key, update wanted, a 120 second wait, port 0 for no port and an empty
  // serial.
  struct Case {
    std::vector<const char *> arguments;
    int mode;
    bool json, updateWanted;
    int wait, port;
    const char *serial;
  };
  const Case cases[] = {
      {{}, CONSOLE_ONE_KEY, false, true, 120, 0, ""},
      {{"--json", "--no-update", "--wait", "5"}, CONSOLE_ONE_KEY, true, false, 5, 0, ""},
      {{"--wait=0"}, CONSOLE_ONE_KEY, false, true, 0, 0, ""},
      {{"--wait", "86400"}, CONSOLE_ONE_KEY, false, true, 86400, 0, ""},
      {{"--serial", "SIM0002"}, CONSOLE_ONE_KEY, false, true, 120, 0, "SIM0002"},
      {{"--serial=SIM0002", "--json"}, CONSOLE_ONE_KEY, true, true, 120, 0, "SIM0002"},
      {{"--port", "COM7"}, CONSOLE_ONE_KEY, false, true, 120, 7, ""},
      {{"--port=com12"}, CONSOLE_ONE_KEY, false, true, 120, 12, ""},
      {{"--port", "255"}, CONSOLE_ONE_KEY, false, true, 120, 255, ""},
      {{"--list", "--json"}, CONSOLE_LIST, true, true, 120, 0, ""},
      {{"--all", "--wait", "30"}, CONSOLE_ALL, false, true, 30, 0, ""},
      {{"--station", "--no-update"}, CONSOLE_STATION, false, false, 120, 0, ""},
  };
  // Fresh options for each case, so no value is left over from the case before.
  for (const Case &c : cases) {
    ConsoleOptions options;
    std::string problem;
    ASSERT_EQ(Parse(c.arguments, &options, &problem), 0) << problem;
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.updateWanted, c.updateWanted);
    EXPECT_EQ(options.waitSeconds, c.wait);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.serial, c.serial);
    EXPECT_FALSE(options.help);
  }
}

// A refused line returns -1 and puts the words the user reads into problem.
TEST(ConsoleOptions, RefusalsSayWhatWasWrong) {
  struct Case {
    std::vector<const char *> arguments;
    const char *problem;  // the whole text, or its start when it ends in '*'
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"extra"}, "unknown argument \"extra\""},
      {{"--wait"}, "--wait needs a number of seconds"},
      {{"--wait", "soon"}, "--wait takes whole seconds from 0 to 86400, not \"soon\""},
      {{"--wait=86401"}, "--wait takes whole seconds from 0 to 86400, not \"86401\""},
      {{"--wait", "-1"}, "--wait takes whole seconds from 0 to 86400, not \"-1\""},
      {{"--port", "COM0"}, "--port takes a COM port from COM1 to COM255, not \"COM0\""},
      {{"--port", "COM7x"}, "--port takes a COM port from COM1 to COM255, not \"COM7x\""},
      {{"--serial", "SIM 01"}, "--serial takes a USB serial number*"},
      {{"--serial"}, "--serial needs a value"},
      {{"--all", "--serial", "SIM0001"}, "--serial excludes --all*"},
      {{"--serial", "SIM0001", "--all"}, "--serial excludes --all*"},
      {{"--station", "--list"}, "--list excludes --station*"},
      {{"--list", "--all"}, "--list excludes --all*"},
      {{"--serial", "A", "--port", "COM1"}, "--serial excludes --port*"},
  };
  for (const Case &c : cases) {
    ConsoleOptions options;
    std::string problem;
    EXPECT_EQ(Parse(c.arguments, &options, &problem), -1) << c.problem;
    // A trailing '*' turns the check into a prefix match. For example, "--serial excludes --all*"
    // accepts any text after it, while the rows without a star must match in full. The two
    // --serial/--all rows show that the same text comes whichever option is given first.
    std::string expected = c.problem;
    if (expected.back() == '*')
      EXPECT_EQ(problem.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << problem;
    else
      EXPECT_EQ(problem, expected);
  }
  // No arguments at all, not even a program name, gives -2, which is kept apart from an ordinary
  // refusal.
  ConsoleOptions options;
  std::string problem;
  EXPECT_EQ(ParseConsoleOptions(0, nullptr, &options, &problem), -2);
}

TEST(ConsoleOptions, HelpComesFromTheDeclarationsWithTheExitCodes) {
  ConsoleOptions options;
  std::string problem;
  // Both spellings of help are accepted and set help, so the caller can print the usage.
  for (const char *help : {"--help", "-h"}) {
    ASSERT_EQ(Parse({help}, &options, &problem), 0);
    EXPECT_TRUE(options.help);
  }
  // The usage text must name every option and also carry the exit codes, 130 among them.
  std::string usage = ConsoleUsage("vurova2-console");
  for (const char *option : {"--json", "--no-update", "--wait", "--serial", "--port", "--list", "--all", "--station",
                             "--help", "Exit codes:", "130"})
    EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
}

}  // namespace
