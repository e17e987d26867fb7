// Copying a driver package into the driver store, and the device rule made from its ids.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell_test_support.h"
#include "tests/common/bounded_call.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"
#include "win32/system_programs.h"
#include "win32/udev_rule.h"

namespace {

using shelltest::ReadWholeFile;
using shelltest::ScopedEnv;
using shelltest::TempFolder;
using shelltest::WriteWholeFile;

// Builds a package with CRLF line ends whose Manufacturer section points at the NTamd64-decorated
// Models section, plus the given model lines and the Strings that %Maker% and %Key% resolve
// against.
std::string Package(const std::string &models) {
  return "[Version]\r\nClass=Ports\r\n[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n" + models +
         "[Strings]\r\nMaker=\"Quillon Labs\"\r\nKey=\"REDere Zud 2.0\"\r\n";
}

// One device, vendor 1209 and product 0007, whose description %Key% resolves to "REDere Zud 2.0".
const std::string kOneKey = Package("[Models.NTamd64]\r\n%Key%=Install,USB\\VID_1209&PID_0007\r\n");
// The expected rule has a header naming the package file, a comment with the resolved description,
// and one tty match line.
const std::string kOneKeyRule =
    "# From the driver package pkg.inf: the logged-in user may open the devices' ports, and ModemManager leaves "
    "them alone.\n"
    "# REDere Zud 2.0\n"
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"0007\", TAG+=\"uaccess\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";

// The fixture points the driver store and the udev rules folder at a fresh temporary folder
// through environment variables. It sets VUROVA2_UDEVADM to empty and VUROVA2_ELEVATED to 1, which
// the refusal tests override.
class DriverStoreTest : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so m_folder, m_store and m_rules exist before the
  // ScopedEnv members read their c_str(). m_stored and m_rule are where the copy and the rule are
  // expected.
  DriverStoreTest()
      : m_store(m_folder.File("store")),
        m_rules(m_folder.File("rules")),
        m_storeVariable("VUROVA2_DRIVER_STORE", m_store.c_str()),
        m_rulesVariable("VUROVA2_UDEV_RULES_DIR", m_rules.c_str()),
        m_udevadmVariable("VUROVA2_UDEVADM", ""),
        m_elevatedVariable("VUROVA2_ELEVATED", "1"),
        m_source(m_folder.File("pkg.inf")),
        m_stored(m_store + "/pkg.inf"),
        m_rule(m_rules + "/70-pkg.rules") {}
  // The destination and component are reset before every call, so values seen afterwards come from
  // this call. An empty source means the fixture's pkg.inf.
  BOOL Copy(DWORD style, std::string source = "") {
    if (source.empty()) source = m_source;
    m_destination[0] = '\0';
    m_component = nullptr;
    return SetupCopyOEMInfA(source.c_str(), nullptr, SPOST_NONE, style, m_destination, 999, &m_required, &m_component);
  }
  // True only if neither the copy nor the rule exists and the rules folder is absent or empty,
  // which also catches a leftover temporary file.
  bool NothingWritten() const {
    return !std::filesystem::exists(m_stored) && !std::filesystem::exists(m_rule) &&
           (!std::filesystem::exists(m_rules) || std::filesystem::is_empty(m_rules));
  }
  TempFolder m_folder;
  std::string m_store, m_rules;
  ScopedEnv m_storeVariable, m_rulesVariable, m_udevadmVariable, m_elevatedVariable;
  std::string m_source, m_stored, m_rule;
  char m_destination[1000];
  DWORD m_required = 0;
  char *m_component = nullptr;
};

TEST_F(DriverStoreTest, ANewPackageIsCopiedAndNamedAndItsRuleWritten) {
  WriteWholeFile(m_source, kOneKey);
  ASSERT_TRUE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(kOneKey, ReadWholeFile(m_stored));
  // The destination is the full stored path, the component points at the file name within it, and
  // the required size counts the terminator.
  EXPECT_EQ(m_stored, m_destination);
  EXPECT_STREQ("pkg.inf", m_component);
  EXPECT_EQ(m_stored.size() + 1, m_required);
  EXPECT_EQ(kOneKeyRule, ReadWholeFile(m_rule));
  // Written beside and renamed: no temporary file stays, and udev and users can read the rule.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_rules), {}));
  // The mode is exactly 0644 once type bits are masked off.
  EXPECT_EQ(std::filesystem::perms(0644), std::filesystem::status(m_rule).permissions() & std::filesystem::perms::mask);
}

TEST_F(DriverStoreTest, APresentPackageIsRefusedWithoutOverwriteAndReplacedOnRequest) {
  WriteWholeFile(m_source, kOneKey);
  ASSERT_TRUE(Copy(SP_COPY_NOOVERWRITE));
  std::string newer = Package("[Models.NTamd64]\r\n%Key%=Install,USB\\VID_ABCD&PID_0001\r\n");
  WriteWholeFile(m_source, newer);
  SetLastError(0);
  // Refused with ERROR_FILE_EXISTS; the destination is still reported, and both the stored copy
  // and the rule stay as they were.
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  EXPECT_EQ(m_stored, m_destination);
  EXPECT_EQ(kOneKey, ReadWholeFile(m_stored));
  EXPECT_EQ(kOneKeyRule, ReadWholeFile(m_rule));
  // REPLACEONLY replaces both the copy and the rule; vendor ABCD is written in lower case.
  ASSERT_TRUE(Copy(SP_COPY_REPLACEONLY));
  EXPECT_EQ(newer, ReadWholeFile(m_stored));
  EXPECT_NE(std::string::npos, ReadWholeFile(m_rule).find("ATTRS{idVendor}==\"abcd\", ATTRS{idProduct}==\"0001\""));
}

// Device 1209/0007, given in two letter cases, gets one rule entry. The quoted description's tab
// becomes '?' in the comment line, PID 00EF is lowered, and MI_02 adds an interface match.
TEST_F(DriverStoreTest, TheRuleNamesEachDeviceOnceInLowerCaseHex) {
  WriteWholeFile(m_source, Package("[Models]\r\n%Key%=Install,USB\\VID_1209&PID_0007\r\n"
                                   "[Models.NTamd64]\r\n%Key%=Install,usb\\vid_1209&pid_0007\r\n"
                                   "\"Second\tport\"=Install,USB\\VID_ABCD&PID_00EF&MI_02\r\n"));
  ASSERT_TRUE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(kOneKeyRule +
                "# Second?port\n"
                "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"abcd\", ATTRS{idProduct}==\"00ef\", "
                "ENV{ID_USB_INTERFACE_NUM}==\"02\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n",
            ReadWholeFile(m_rule));
}

TEST_F(DriverStoreTest, UdevIsAskedToReloadAndAMissingOrFailingUdevadmIsNoFailure) {
  WriteWholeFile(m_source, kOneKey);
  std::string record = m_folder.File("udevadm.record");
  std::string program = m_folder.File("udevadm");
  // The fake udevadm appends each invocation's arguments to the record file; 0755 makes it
  // executable.
  WriteWholeFile(program, "#!/bin/sh\necho \"$*\" >> '" + record + "'\n", 0755);
  {
    ScopedEnv udevadm("VUROVA2_UDEVADM", program.c_str());
    ASSERT_TRUE(Copy(0));
  }
  // Two calls in this order: a rules reload, then a change trigger for tty devices.
  EXPECT_EQ("control --reload\ntrigger --subsystem-match=tty --action=change\n", ReadWholeFile(record));
  // A nonexistent path and "false", which exits non-zero, both still succeed. Removing the rules
  // folder first shows the rule is written again.
  for (const char *udevadm : {"/nonexistent/udevadm", "false"}) {
    ScopedEnv variable("VUROVA2_UDEVADM", udevadm);
    std::filesystem::remove_all(m_rules);
    EXPECT_TRUE(Copy(0)) << udevadm;
    EXPECT_EQ(kOneKeyRule, ReadWholeFile(m_rule)) << udevadm;
  }
}

// udevadm runs as root: it is the system's own, never one that PATH (the caller's to set) names.
TEST_F(DriverStoreTest, UdevadmIsTheSystemsOwnAndNeverFoundThroughPath) {
  // Both fake programs would create "ran", and PATH names only their folder. With the variable
  // unset, the chosen udevadm must equal the system lookup and lie under /usr/, /bin/ or /sbin/,
  // or be empty.
  std::string planted = m_folder.File("bin");
  std::filesystem::create_directories(planted);
  for (const char *name : {"udevadm", "xdg-open"})
    WriteWholeFile(planted + "/" + name, "#!/bin/sh\ntouch '" + m_folder.File("ran") + "'\n", 0755);
  ScopedEnv path("PATH", planted.c_str());
  ScopedEnv noSeam("VUROVA2_UDEVADM", nullptr);
  std::string chosen = win32impl::UdevadmProgram();
  EXPECT_EQ(win32impl::SystemProgram("udevadm"), chosen);
  EXPECT_TRUE(chosen.empty() || chosen.rfind("/usr/", 0) == 0 || chosen.rfind("/bin/", 0) == 0 ||
              chosen.rfind("/sbin/", 0) == 0)
      << chosen;
  // A name climbing out of the system folders with ../ is not found.
  EXPECT_EQ("", win32impl::FindProgramIn(win32impl::SystemProgramFolders(), "../" + planted + "/udevadm"));

  // In the list's order, executable regular files only.
  std::string first = m_folder.File("first"), second = m_folder.File("second");
  // first/tool is a folder and first/plain is not executable, so both lookups skip to second.
  // Missing and empty names give "".
  std::filesystem::create_directories(first + "/tool");
  std::filesystem::create_directories(second);
  WriteWholeFile(first + "/plain", "not a program", 0644);
  WriteWholeFile(second + "/plain", "#!/bin/sh\n", 0755);
  WriteWholeFile(second + "/tool", "#!/bin/sh\n", 0755);
  EXPECT_EQ(second + "/plain", win32impl::FindProgramIn({first, second}, "plain"));
  EXPECT_EQ(second + "/tool", win32impl::FindProgramIn({first, second}, "tool"));
  EXPECT_EQ("", win32impl::FindProgramIn({first, second}, "missing"));
  EXPECT_EQ("", win32impl::FindProgramIn({first, second}, ""));
}

// The package is read as root: a FIFO at its name must not hold the program for ever, nor a huge
// file fill its memory.
TEST_F(DriverStoreTest, OnlyARegularPackageOfAtMostAMegabyteIsRead) {
  struct Outcome {
    BOOL copied;
    DWORD error;
  };
  // The outcome is captured inside the bounded call so the last error is read right after the
  // copy.
  auto copy = [this] {
    SetLastError(0);
    BOOL copied = Copy(SP_COPY_NOOVERWRITE);
    return Outcome{copied, GetLastError()};
  };
  // A FIFO with no writer must be refused with ERROR_ACCESS_DENIED within the bound instead of
  // blocking on open.
  ASSERT_EQ(0, mkfifo(m_source.c_str(), 0644));
  std::optional<Outcome> fifo = testsupport::CallWithin<Outcome>(20, copy);
  ASSERT_TRUE(fifo.has_value()) << "SetupCopyOEMInfA waited on a FIFO";
  EXPECT_FALSE(fifo->copied);
  EXPECT_EQ(ERROR_ACCESS_DENIED, fifo->error);
  EXPECT_TRUE(NothingWritten());

  // A writer that keeps it open and feeds it a package is no package either.
  std::remove(m_source.c_str());
  ASSERT_EQ(0, mkfifo(m_source.c_str(), 0644));
  // The child opens the FIFO for writing, writes a valid package and pauses to keep it open. It is
  // killed and reaped whatever the copy did.
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(m_source.c_str(), O_WRONLY);
    ssize_t wrote = write(fd, kOneKey.data(), kOneKey.size());
    (void)wrote;
    pause();
    _exit(0);
  }
  std::optional<Outcome> fed = testsupport::CallWithin<Outcome>(20, copy);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ASSERT_TRUE(fed.has_value()) << "SetupCopyOEMInfA waited on a FIFO";
  EXPECT_FALSE(fed->copied);
  EXPECT_TRUE(NothingWritten());

  std::remove(m_source.c_str());
  std::string huge = kOneKey;
  // 1048577 bytes, one over 1 MiB. The ';' padding keeps the text otherwise a valid package, so
  // only the size refuses it.
  huge.resize((1u << 20) + 1, ';');
  WriteWholeFile(m_source, huge);
  std::optional<Outcome> big = testsupport::CallWithin<Outcome>(20, copy);
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(big->copied);
  EXPECT_EQ(223u, big->error);  // ERROR_FILE_TOO_LARGE
  EXPECT_TRUE(NothingWritten());

  // The largest package taken.
  huge.resize(1u << 20);
  // Exactly 1048576 bytes is accepted, so the limit is inclusive.
  WriteWholeFile(m_source, huge);
  EXPECT_TRUE(Copy(SP_COPY_NOOVERWRITE));
}

// Each case fails with nothing written. A missing models section or hardware id gives
// ERROR_NOT_FOUND. Malformed ids give ERROR_INVALID_DATA: vendor and product need exactly four hex
// digits, MI needs two digits, and wildcards, quotes, carriage returns, REV parts, trailing text
// and non-USB ids are all refused.
TEST_F(DriverStoreTest, APackageWithoutUsableUsbIdsWritesNothing) {
  const std::string maker = "[Manufacturer]\r\nM=Models\r\n[Models]\r\n";
  struct Case {
    std::string package;
    DWORD error;
  } cases[] = {
      {"[Version]\r\nClass=Ports\r\n", ERROR_NOT_FOUND},
      {maker + "Key=Install\r\n", ERROR_NOT_FOUND},
      {maker + "Key=Install,USB\\VID_120&PID_0007\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_12090&PID_0007\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_12G9&PID_0007\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_07\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_12*&PID_0007\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007\" MODE=\"0666\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007\rRUN+=\"/bin/x\"\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007&MI_0\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007&REV_0100\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007 \\\r\n", ERROR_INVALID_DATA},
      // A compatible id would match every device of its class; one bad id refuses the package.
      {maker + "Key=Install,USB\\VID_1209&PID_0007,USB\\Class_02\r\n", ERROR_INVALID_DATA},
      {maker + "Key=Install,USB\\VID_1209&PID_0007\r\nOther=Install,COM1\r\n", ERROR_INVALID_DATA},
  };
  for (const Case &c : cases) {
    WriteWholeFile(m_source, c.package);
    SetLastError(0);
    EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE)) << c.package;
    EXPECT_EQ(c.error, GetLastError()) << c.package;
    EXPECT_TRUE(NothingWritten()) << c.package;
  }
}

TEST_F(DriverStoreTest, WithoutTheRightsNothingIsWritten) {
  WriteWholeFile(m_source, kOneKey);
  // With VUROVA2_ELEVATED at 0 the copy is refused before anything is written.
  ScopedEnv notElevated("VUROVA2_ELEVATED", "0");
  SetLastError(0);
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(NothingWritten());
}

TEST_F(DriverStoreTest, AUserWhoIsNotRootIsRefused) {
  // With the variable unset, the real effective user decides, so the test is skipped as root.
  if (geteuid() == 0) {
    GTEST_SKIP() << "running as root; WithoutTheRightsNothingIsWritten shows the refusal through VUROVA2_ELEVATED=0";
  }
  WriteWholeFile(m_source, kOneKey);
  ScopedEnv noSeam("VUROVA2_ELEVATED", nullptr);
  SetLastError(0);
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(NothingWritten());
}

TEST_F(DriverStoreTest, FailuresNameTheirCause) {
  SetLastError(0);
  // A missing source gives ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE, m_folder.File("INF/VURova2/missing.inf")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  WriteWholeFile(m_source, kOneKey);
  // REPLACEONLY with no stored copy also gives ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(Copy(SP_COPY_REPLACEONLY));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_TRUE(NothingWritten());

  char tiny[4];
  // A 4-byte destination fails with ERROR_INSUFFICIENT_BUFFER but still reports the required size.
  // Nothing is written, so the buffer is checked before any write.
  EXPECT_FALSE(SetupCopyOEMInfA(m_source.c_str(), nullptr, SPOST_NONE, 0, tiny, sizeof tiny, &m_required, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(m_stored.size() + 1, m_required);
  EXPECT_TRUE(NothingWritten());
  // A null source fails.
  EXPECT_FALSE(SetupCopyOEMInfA(nullptr, nullptr, SPOST_NONE, 0, nullptr, 0, nullptr, nullptr));
}

}  // namespace
