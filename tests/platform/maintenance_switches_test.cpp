// The "/u" and "/InstallDriver" switches, with a fake installer engine and driver store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/maintenance_switches.h"
#include "win32/hooks.h"
#include "win32/seams_shell.h"

namespace {

using Args = std::vector<std::string>;

// An INF-style package whose manufacturer section points to a models section with one install line
// for a USB hardware id. The install tests expect this text byte for byte in the fake driver
// store.
const std::string kPackage =
    "[Manufacturer]\r\nQ=Models\r\n[Models]\r\n\"REDere Zud 2.0\"=Install,USB\\VID_1209&PID_0007\r\n";

// A missing file reads as empty text.
std::string ReadWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::string &path, const std::string &content, mode_t mode = 0644) {
  // The temporary stream is flushed and closed at the end of this statement, before chmod sets the
  // mode.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  chmod(path.c_str(), mode);
}

class SwitchesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vurova2-switch-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_root = pattern;
    m_system = m_root + "/system32";
    m_store = m_root + "/store";
    std::filesystem::create_directories(m_system);
    // These variables send the system folder, the driver store and the rules folder into the
    // test's own temporary root.
    setenv("VUROVA2_SYSTEM_DIR", m_system.c_str(), 1);
    setenv("VUROVA2_DRIVER_STORE", m_store.c_str(), 1);
    m_rules = m_root + "/rules";
    setenv("VUROVA2_UDEV_RULES_DIR", m_rules.c_str(), 1);
    setenv("VUROVA2_UDEVADM", "", 1);
    // Claims the rights to install. InstallDriverRefusalsShowTheirCode sets this to "0" and
    // expects code 5.
    setenv("VUROVA2_ELEVATED", "1", 1);
    // Drains boxes recorded by earlier tests, so each test's later check sees only its own.
    Win32TakeMessageBoxRecords();
  }
  void TearDown() override {
    // Clears the overrides so later tests see the real command line and module path.
    Win32SetCommandLineOverride(nullptr);
    Win32SetModuleFileNameOverride(nullptr);
    std::filesystem::remove_all(m_root);
  }

  // The installer engine of the fake system folder records its arguments in a new file.
  std::string PrepareEngine() {
    // Each round gets a fresh record name, so a record left by an earlier round can't be taken for
    // this one's.
    std::string record = m_root + "/engine-record-" + std::to_string(m_round++);
    // Replaced by a rename: the shell of the previous round may still be reading the old one.
    WriteWholeFile(m_system + "/msiexec.exe.new",
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".tmp'\nmv '" + record +
                       ".tmp' '" + record + "'\n",
                   0755);
    std::filesystem::rename(m_system + "/msiexec.exe.new", m_system + "/msiexec.exe");
    return record;
  }

  // Polls every 5 ms for up to 30 seconds. If the engine never ran, the record is missing and the
  // result is empty, so the comparison fails instead of hanging.
  static Args WaitForArguments(const std::string &record) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (access(record.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) usleep(5000);
    Args arguments;
    std::istringstream lines(ReadWholeFile(record));
    for (std::string line; std::getline(lines, line);) arguments.push_back(line);
    return arguments;
  }

  // The program lives in <root>/program/app with its package below INF/VURova2.
  std::string PlaceProgram(bool withPackage, const std::string &package = kPackage) {
    std::string folder = m_root + "/program";
    std::filesystem::create_directories(folder);
    // The program's folder is taken from the module path, so this places the program in
    // <root>/program.
    Win32SetModuleFileNameOverride((folder + "/app").c_str());
    if (withPackage) {
      std::filesystem::create_directories(folder + "/INF/VURova2");
      WriteWholeFile(folder + "/INF/VURova2/DUDido2Divuv.inf", package);
    }
    return folder;
  }

  bool NothingInstalled() const {
    // True only if neither the copied package nor the rules folder exists.
    return !std::filesystem::exists(m_store + "/DUDido2Divuv.inf") && !std::filesystem::exists(m_rules);
  }

  bool InstallDriver() {
    // The true flag makes the package folder relative to the program's folder. The folder is built
    // with the host's separator through string literal concatenation.
    return InstallDriverIfRequested("/InstallDriver", "INF" PATH_SEPARATOR_STR "VURova2", true, "DUDido2Divuv.inf");
  }

  std::string m_root, m_system, m_store, m_rules;
  int m_round = 0;
};

// A product code in the braced 8-4-4-4-12 hex form; the refusal test alters it.
const std::string kCode = "{9A0B3C4D-1E2F-4A5B-8C6D-7E8F90A1B2C3}";

TEST_F(SwitchesTest, UninstallStartsTheEngineWithTheProductCodeAsArguments) {
  struct Case {
    std::string commandLine;
    std::string code;
  } cases[] = {
      {"\"/opt/vurova2/app\" /u " + kCode, kCode},
      {"/usr/bin/app /u=" + kCode, kCode},
      {"/usr/bin/app /u " + kCode + "  ", kCode},
      {"/usr/bin/app /u  =  " + kCode + " ", kCode},
      {"/usr/bin/app /u =" + kCode, kCode},
      {"/usr/bin/app /u= " + kCode, kCode},
      {"/usr/bin/app /u \" " + kCode + " \"", kCode},
      {"/usr/bin/app /u {abcdef01-2345-6789-abcd-ef0123456789}", "{abcdef01-2345-6789-abcd-ef0123456789}"},
      // Arguments after the code are no part of it.
      {"/usr/bin/app /u " + kCode + " more", kCode},
      {"/usr/lib/x --flag /u=" + kCode, kCode},
      // Both switches, in either order: only the uninstallation, since start-up asks for it first.
      {"/usr/bin/app /u=" + kCode + " /InstallDriver", kCode},
      {"/usr/bin/app /InstallDriver /u " + kCode, kCode},
  };
  // Each case gets its own engine record, so one case's arguments can't satisfy another's check.
  for (const Case &c : cases) {
    std::string record = PrepareEngine();
    Win32SetCommandLineOverride(c.commandLine.c_str());
    int exitCode = -1;
    EXPECT_TRUE(UninstallIfRequested(&exitCode)) << c.commandLine;
    EXPECT_EQ(0, exitCode) << c.commandLine;
    // Whatever spaces, quotes or "=" surround the code, the engine receives exactly "/x" and the
    // bare code.
    EXPECT_EQ((Args{"/x", c.code}), WaitForArguments(record)) << c.commandLine;
  }
  // An accepted uninstall shows no message box.
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

// The installer engine takes whatever follows "/x" as arguments of its own (another package to
// remove, "/l*v" with a file to write, PROPERTY=value): only a product code is handed over.
TEST_F(SwitchesTest, UninstallRefusesAnythingButAProductCodeWithExitCode64) {
  // This file can exist only if a refused line gets the engine, or a shell, to run the extra text
  // that names it.
  std::string pwned = m_root + "/pwned";
  // The lines are: no code, an empty code, wrong group lengths, a non-hex character, an extra
  // brace, a code followed inside the same argument by engine switches or shell text, and a
  // 2000-character value.
  const std::string refused[] = {
      "/usr/bin/app /u",
      "/usr/bin/app /u /InstallDriver",
      "/usr/bin/app /u=",
      "/usr/bin/app /u {CODE-1}",
      "/usr/bin/app /u={A}=B",
      "/usr/bin/app /u " + kCode.substr(1),
      "/usr/bin/app /u " + kCode + "}",
      "/usr/bin/app /u {9A0B3C4D-1E2F-4A5B-8C6D-7E8F90A1B2CG}",
      "/usr/bin/app /u {9A0B3C4D1E2F-4A5B-8C6D-7E8F90A1B2C3-}",
      "/usr/bin/app \"/u=" + kCode + " /l*v " + pwned + "\"",
      "/usr/bin/app \"/u=" + kCode + " REBOOT=Force\"",
      "/usr/bin/app \"/u={A}; touch " + pwned + " $(touch " + pwned + ")\"",
      "/usr/bin/app /u=" + std::string(2000, 'L'),
  };
  // One record is shared by all refused lines; the check below shows none of them started the
  // engine.
  std::string record = PrepareEngine();
  for (const std::string &line : refused) {
    Win32SetCommandLineOverride(line.c_str());
    int exitCode = -1;
    ::testing::internal::CaptureStderr();
    // A refused request is still handled (true), so start-up does not go on; the refusal shows in
    // the exit code 64 and the message.
    EXPECT_TRUE(UninstallIfRequested(&exitCode)) << line;
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(64, exitCode) << line;
    EXPECT_EQ(0u, said.find("/u needs the product code, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}")) << said;
    // The message must be a single line: its only newline is its last character.
    EXPECT_EQ(said.size() - 1, said.find('\n')) << "one line: " << said;
  }
  // A started engine would have written its record before the next one's.
  std::string next = PrepareEngine();
  Win32SetCommandLineOverride(("/usr/bin/app /u " + kCode).c_str());
  EXPECT_TRUE(UninstallIfRequested());
  EXPECT_EQ((Args{"/x", kCode}), WaitForArguments(next));
  // The later valid call did write its own record, so this earlier one's absence means no refused
  // line started the engine.
  EXPECT_NE(0, access(record.c_str(), F_OK));
  EXPECT_NE(0, access(pwned.c_str(), F_OK));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

// Only whole arguments after the program's path count, written exactly.
TEST_F(SwitchesTest, TextsThatOnlyContainASwitchAreNoSwitch) {
  PlaceProgram(true);
  // The lines test a switch inside the program's path, a switch inside a quoted argument with more
  // text, a wrong letter case, a longer word, and a switch with a prefix.
  const char *lines[] = {"/usr/lib/vurova2/app",
                         "\"/usr/u b/app\"",
                         "/home/u/InstallDriver/app",
                         "\"/opt/x/app /u\" -v",
                         "/usr/bin/app /usr/lib/x",
                         "/usr/bin/app --log=/u/x.log",
                         "/usr/bin/app /uCODE",
                         "/usr/bin/app \"/u CODE\"",
                         "/usr/bin/app /U",
                         "/usr/bin/app /InstallDriverX",
                         "/usr/bin/app /installdriver",
                         "/usr/bin/app x/InstallDriver",
                         "/usr/bin/app \"/InstallDriver \""};
  for (const char *line : lines) {
    PrepareEngine();
    Win32SetCommandLineOverride(line);
    EXPECT_FALSE(UninstallIfRequested()) << line;
    EXPECT_FALSE(InstallDriver()) << line;
  }
  // The store folder is created only by an install, so its absence shows that no line triggered
  // one.
  EXPECT_FALSE(std::filesystem::exists(m_store));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

TEST_F(SwitchesTest, InstallDriverIsAWholeArgumentAnywhereAfterTheProgram) {
  PlaceProgram(true);
  for (const char *line : {"/usr/bin/app /InstallDriver", "/usr/bin/app -v \"/InstallDriver\" x",
                           "\"/usr/my app/app\" /usr/lib/x /InstallDriver"}) {
    // Removing the store each round means the existence check proves this round's copy.
    std::filesystem::remove_all(m_store);
    Win32SetCommandLineOverride(line);
    // Only the install switch is present, so the uninstall check must not claim the request.
    EXPECT_FALSE(UninstallIfRequested()) << line;
    EXPECT_TRUE(InstallDriver()) << line;
    EXPECT_TRUE(std::filesystem::exists(m_store + "/DUDido2Divuv.inf")) << line;
  }
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

TEST_F(SwitchesTest, UninstallIsIgnoredWithoutASystemFolder) {
  // A system folder too long to hold is no system folder.
  setenv("VUROVA2_SYSTEM_DIR", ("/" + std::string(300, 's')).c_str(), 1);
  Win32SetCommandLineOverride(("/usr/bin/app /u=" + kCode).c_str());
  // False means the request was not handled, so start-up carries on normally.
  EXPECT_FALSE(UninstallIfRequested());
}

TEST_F(SwitchesTest, InstallDriverCopiesTheNewPackageSilently) {
  PlaceProgram(true);
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  EXPECT_TRUE(InstallDriver());
  EXPECT_EQ(kPackage, ReadWholeFile(m_store + "/DUDido2Divuv.inf"));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

// The shipped package gives the key's port to the logged-in user and keeps ModemManager off it.
TEST_F(SwitchesTest, InstallDriverWritesTheDeviceRuleOfTheShippedPackage) {
  std::string program = PlaceProgram(false);
  std::filesystem::create_directories(program + "/INF/VURova2");
  // VUROVA2_BUILD_DIR is set by the build and points at the package the build ships.
  std::filesystem::copy_file(VUROVA2_BUILD_DIR "/INF/VURova2/DUDido2Divuv.inf",
                             program + "/INF/VURova2/DUDido2Divuv.inf");
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  EXPECT_TRUE(InstallDriver());
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
  std::string rule = ReadWholeFile(m_rules + "/70-dudido2divuv.rules");
  char line[200];
  // The expected rule line prints each id as four lowercase hex digits (for example 0xab would
  // print as "00ab"). The leading newline requires the rule to start on a line of its own.
  std::snprintf(line, sizeof line,
                "\nSUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\", "
                "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n",
                KEY_USB_VID, KEY_USB_PID);
  EXPECT_NE(std::string::npos, rule.find(line)) << rule;
}

// Without the rights, or with a package no rule can be made from, the box names the cause.
TEST_F(SwitchesTest, InstallDriverRefusalsShowTheirCode) {
  // A manufacturer and models header with no model lines; the cases below append one malformed
  // install line to it.
  const std::string maker = "[Manufacturer]\r\nQ=Models\r\n[Models]\r\n";
  struct Case {
    const char *elevated;
    std::string package;
    int code;
  } cases[] = {
      {"0", kPackage, 5},
      {"1", "[Version]\r\nClass=Ports\r\n", 1168},
      {"1", maker + "Key=Install,USB\\VID_1209&PID_007\r\n", 13},
      {"1", maker + "Key=Install,USB\\VID_1209&PID_0007\" RUN+=\"x\r\n", 13},
  };
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  for (const Case &c : cases) {
    setenv("VUROVA2_ELEVATED", c.elevated, 1);
    // Rewrites the program's package for each case, so each case tests only its own text.
    PlaceProgram(true, c.package);
    // The switch is handled even when the install fails; the failure is shown in a box, not
    // through the return value.
    EXPECT_TRUE(InstallDriver()) << c.package;
    auto boxes = Win32TakeMessageBoxRecords();
    ASSERT_EQ(1u, boxes.size()) << c.package;
    EXPECT_EQ("SetupCopyOEMInf() call failed - code " + std::to_string(c.code), boxes[0].text);
    EXPECT_EQ("Setup of Driver Failed", boxes[0].caption);
    // A refused install leaves neither a package copy nor a rules folder behind.
    EXPECT_TRUE(NothingInstalled()) << c.package;
  }
}

TEST_F(SwitchesTest, InstallDriverReplacesAPresentPackageSilently) {
  std::string program = PlaceProgram(true);
  std::filesystem::create_directories(m_store);
  WriteWholeFile(m_store + "/DUDido2Divuv.inf", "old package");
  // The module path comes from the override that PlaceProgram set; this quoted path with a space
  // only tests that the command line is parsed correctly.
  Win32SetCommandLineOverride("\"/opt/my app/app\" /InstallDriver");
  EXPECT_TRUE(InstallDriver());
  EXPECT_EQ(kPackage, ReadWholeFile(m_store + "/DUDido2Divuv.inf"));
  // Replacing the package still writes the device rule.
  EXPECT_TRUE(std::filesystem::exists(m_rules + "/70-dudido2divuv.rules"));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

TEST_F(SwitchesTest, InstallDriverShowsTheErrorCodeWhenThePackageIsMissing) {
  PlaceProgram(false);
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  EXPECT_TRUE(InstallDriver());
  auto boxes = Win32TakeMessageBoxRecords();
  ASSERT_EQ(1u, boxes.size());
  // Code 2 is the error shown when the package file is missing.
  EXPECT_EQ("SetupCopyOEMInf() call failed - code 2", boxes[0].text);
  EXPECT_EQ("Setup of Driver Failed", boxes[0].caption);
  EXPECT_EQ(0x41030u, boxes[0].type);
  EXPECT_TRUE(NothingInstalled());
}

// GetModuleFileNameA cuts a long path at its buffer; the folder of the cut path is an ancestor of
// the program's (or a folder beside it), whose package is not the program's.
TEST_F(SwitchesTest, InstallDriverFailsAndSaysSoWhenTheProgramsPathIsTooLong) {
  std::string ancestor = m_root + "/long";
  // The ancestor holds a valid package, so finding the folder from the cut path would wrongly
  // succeed.
  std::filesystem::create_directories(ancestor + "/INF/VURova2");
  WriteWholeFile(ancestor + "/INF/VURova2/DUDido2Divuv.inf", kPackage);
  // The lengths add up as ancestor.size() + 1 + (275 - ancestor.size() - 5) + 4 = 275 characters.
  std::string program = ancestor + "/" + std::string(275 - ancestor.size() - 5, 'd') + "/app";
  ASSERT_EQ(275u, program.size());
  Win32SetModuleFileNameOverride(program.c_str());
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  int exitCode = -1;
  ::testing::internal::CaptureStderr();
  // Passes an exit-code pointer, so this failure is reported on stderr with exit code 1 rather
  // than in a box.
  EXPECT_TRUE(InstallDriverIfRequested("/InstallDriver", "INF/VURova2", true, "DUDido2Divuv.inf", &exitCode));
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, exitCode);
  EXPECT_EQ(0u, said.find("Cannot find the program's own folder (its path is longer than 259 characters")) << said;
  EXPECT_TRUE(NothingInstalled());
  // No box is shown: the failure is reported only on stderr.
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
}

TEST_F(SwitchesTest, InstallDriverBuildsThePackagePathFromItsParts) {
  std::string program = PlaceProgram(true);
  Win32SetCommandLineOverride("/usr/bin/app /InstallDriver");
  // Separators already present are not doubled; without the program folder the path is taken as given.
  EXPECT_TRUE(InstallDriverIfRequested("/InstallDriver", "INF/VURova2/", true, "DUDido2Divuv.inf"));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
  // With false, the absolute folder is used as given and not joined to the program's folder.
  EXPECT_TRUE(
      InstallDriverIfRequested("/InstallDriver", (program + "/INF/VURova2").c_str(), false, "DUDido2Divuv.inf"));
  EXPECT_TRUE(Win32TakeMessageBoxRecords().empty());
  // An empty or null switch never matches, so the request is not handled.
  EXPECT_FALSE(InstallDriverIfRequested("", "INF", true, "x.inf"));
  EXPECT_FALSE(InstallDriverIfRequested(nullptr, "INF", true, "x.inf"));
}

}  // namespace
