// The system's version record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstring>
#include <string>

#include "shell_test_support.h"
#include "tests/common/bounded_call.h"
#include "win32/seams_shell.h"

namespace {

using shelltest::ScopedEnv;

TEST(ShellVersion, HostRecordNamesKernelAndDistribution) {
  shelltest::TempFolder folder;
  std::string osRelease = folder.File("os-release");
  shelltest::WriteWholeFile(osRelease, "NAME=\"Some Linux\"\nPRETTY_NAME=\"Some Linux 12 (tea)\"\nVERSION_ID=\"12\"\n");
  struct utsname host;
  ASSERT_EQ(0, uname(&host));
  unsigned major = 0, minor = 0, patch = 0;
  // The expected numbers come from the kernel release: for example "6.1.0-13" gives 6, 1 and 0.
  // Fields that sscanf does not match stay 0.
  sscanf(host.release, "%u.%u.%u", &major, &minor, &patch);
  std::string kernel = std::string(host.sysname) + " " + host.release;

  // PRETTY_NAME is preferred. Without it, NAME and VERSION_ID are joined, as in
  // "NAME=Other\nVERSION_ID=3.1" giving kernel + " (Other 3.1)". A file with neither, or no file,
  // leaves the kernel alone.
  struct Case {
    const char *content;  // null: no such file
    std::string expected;
  } cases[] = {
      {"NAME=\"Some Linux\"\nPRETTY_NAME=\"Some Linux 12 (tea)\"\nVERSION_ID=\"12\"\n",
       kernel + " (Some Linux 12 (tea))"},
      {"NAME=Other\nVERSION_ID=3.1\n", kernel + " (Other 3.1)"},
      {"# nothing useful\n", kernel},
      {nullptr, kernel},
  };
  for (const Case &c : cases) {
    if (c.content != nullptr)
      shelltest::WriteWholeFile(osRelease, c.content);
    else
      unlink(osRelease.c_str());
    // The variable points GetVersionExA at the test file; ScopedEnv puts the old value back at the
    // end of each pass.
    ScopedEnv file("VUROVA2_OS_RELEASE", osRelease.c_str());
    OSVERSIONINFOEXA record{};
    record.dwOSVersionInfoSize = sizeof record;
    ASSERT_TRUE(GetVersionExA(&record));
    // szCSDVersion holds 128 characters, so the expected text is cut to 127 plus the terminator.
    EXPECT_EQ(c.expected.substr(0, 127), record.szCSDVersion);
    EXPECT_EQ(VER_PLATFORM_POSIX, record.dwPlatformId);
    EXPECT_EQ(major, record.dwMajorVersion);
    EXPECT_EQ(minor, record.dwMinorVersion);
    EXPECT_EQ(patch, record.dwBuildNumber);
    EXPECT_EQ(VER_NT_WORKSTATION, record.wProductType);
  }
}

// The file is read by every run, as root too: a FIFO at its name never holds the program and a
// huge file is not read; either leaves the distribution unnamed.
TEST(ShellVersion, ADistributionFileThatIsNoSmallRegularFileIsPassedOver) {
  shelltest::TempFolder folder;
  struct utsname host;
  ASSERT_EQ(0, uname(&host));
  std::string kernel = std::string(host.sysname) + " " + host.release;
  std::string fifo = folder.File("fifo"), huge = folder.File("huge");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  // The file is over 64 KiB and starts with a PRETTY_NAME, so a reader that took it in would name
  // "Huge".
  shelltest::WriteWholeFile(huge, "PRETTY_NAME=\"Huge\"\n" + std::string(64 * 1024, '#') + "\n");
  struct Name {
    char text[128];
  };
  for (const std::string &file : {fifo, huge}) {
    ScopedEnv variable("VUROVA2_OS_RELEASE", file.c_str());
    // An empty optional means the call did not end within the limit of 20. That happens when
    // opening a FIFO with no writer blocks.
    std::optional<Name> name = testsupport::CallWithin<Name>(20, [] {
      OSVERSIONINFOEXA record{};
      record.dwOSVersionInfoSize = sizeof record;
      Name result{};
      // The text is copied into a plain struct, so the callback can return it by value.
      if (GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&record))) memcpy(result.text, record.szCSDVersion, 128);
      return result;
    });
    ASSERT_TRUE(name.has_value()) << file << ": GetVersionExA waited on it";
    EXPECT_EQ(kernel.substr(0, 127), name->text) << file;
  }
}

TEST(ShellVersion, RecordSizeChoosesWhatIsFilledAndOverridesStandIn) {
  OSVERSIONINFOEXA injected{};
  injected.dwMajorVersion = 6;
  injected.dwMinorVersion = 1;
  injected.dwBuildNumber = 7601;
  injected.dwPlatformId = VER_PLATFORM_WIN32_NT;
  strcpy(injected.szCSDVersion, "Service Pack 1");
  injected.wProductType = VER_NT_WORKSTATION;
  // The injected record stands in for the host's until it is cleared with null.
  Win32SetVersionOverride(&injected);

  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  ASSERT_TRUE(GetVersionExA(&extended));
  EXPECT_EQ(7601u, extended.dwBuildNumber);
  EXPECT_STREQ("Service Pack 1", extended.szCSDVersion);
  EXPECT_EQ(VER_NT_WORKSTATION, extended.wProductType);
  EXPECT_EQ(sizeof extended, extended.dwOSVersionInfoSize);

  // The plain record stops before the product type; what lies beyond it stays as it was.
  OSVERSIONINFOEXA plain{};
  // The size of the plain record selects the shorter layout. 0xEE is a marker that must survive
  // the call.
  plain.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  plain.wProductType = 0xEE;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&plain)));
  EXPECT_EQ(6u, plain.dwMajorVersion);
  EXPECT_EQ(0xEE, plain.wProductType);

  OSVERSIONINFOEXA wrong{};
  // 100 matches neither record size, so the call fails and fills nothing: the major version stays
  // 0.
  wrong.dwOSVersionInfoSize = 100;
  EXPECT_FALSE(GetVersionExA(&wrong));
  EXPECT_EQ(0u, wrong.dwMajorVersion);

  Win32SetVersionOverride(nullptr);
  ASSERT_TRUE(GetVersionExA(&extended));
  // With the override gone, the host record returns, as the platform id shows.
  EXPECT_EQ(VER_PLATFORM_POSIX, extended.dwPlatformId);
}

}  // namespace
