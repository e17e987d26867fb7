// The operating system's display name from injected version records and from the host.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstring>
#include <string>

#include "platform/os_name.h"
#include "win32/seams_shell.h"

namespace {

struct Fields {
  // The value -9 marks fields the call did not write; the bad-argument test relies on it.
  int major = -9, minor = -9, build = -9, platform = -9, productType = -9;
};

// Passes each field's address plus the name buffer and its size.
int Name(Fields *f, char *name, int size) {
  return GetOperatingSystemName(&f->major, &f->minor, &f->build, &f->platform, &f->productType, name, size);
}

// Every injected record has build 7601; the service pack text goes into szCSDVersion.
void Inject(DWORD platform, DWORD major, DWORD minor, BYTE productType, const char *servicePack) {
  OSVERSIONINFOEXA record{};
  record.dwPlatformId = platform;
  record.dwMajorVersion = major;
  record.dwMinorVersion = minor;
  record.dwBuildNumber = 7601;
  record.wProductType = productType;
  strcpy(record.szCSDVersion, servicePack);
  // The name is read from this record instead of the host.
  Win32SetVersionOverride(&record);
}

// The name is looked up by platform, version and product type. Records the table does not know, on
// platform 2 or 0, fall back to "Windows major.minor " plus the service pack. Platform-1 names
// leave out the service pack. Unknown combinations give an empty name, and the POSIX platform
// returns the service pack text unchanged.
TEST(OsName, TheTableNamesEachWindowsVersion) {
  struct Case {
    DWORD platform, major, minor;
    BYTE productType;
    const char *servicePack;
    const char *expected;
  } cases[] = {
      {2, 6, 1, 1, "Service Pack 1", "Windows 7 Service Pack 1"},
      {2, 6, 1, 1, "", "Windows 7 "},
      {2, 6, 1, 3, "", "Windows 6.1 "},
      {2, 6, 3, 1, "", "Windows 8.1 "},
      {2, 6, 2, 1, "", "Windows 8 "},
      {2, 6, 0, 1, "SP2", "Windows Vista SP2"},
      {2, 6, 4, 1, "x", "Windows 6.4 x"},
      {2, 10, 0, 1, "SP", "Windows 10.0 SP"},
      {2, 5, 0, 3, "SP4", "Windows 2000 With SP4"},
      {2, 5, 1, 3, "SP3", "Windows XP SP3"},
      {2, 5, 2, 1, "SP2", "Windows 5.2 SP2"},
      {2, 4, 0, 1, "Service Pack 6", "Windows NT 4.0 with Service Pack 6"},
      {2, 3, 51, 1, "", "Windows NT 3.51 with "},
      {2, 7, 0, 1, "", "Windows 7.0 "},
      {0, 3, 11, 0, "s", "Windows 3.11 s"},
      {1, 4, 0, 0, "A", "Windows 95"},
      {1, 4, 10, 0, "A", "Windows 98"},
      {1, 4, 90, 0, "", "Windows Me"},
      {1, 4, 5, 0, "A", ""},
      {3, 6, 1, 1, "A", ""},
      {VER_PLATFORM_POSIX, 6, 1, 1, "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))",
       "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm))"},
  };
  for (const Case &c : cases) {
    Inject(c.platform, c.major, c.minor, c.productType, c.servicePack);
    Fields f;
    char name[1000];
    // Filling the buffer with 'Z' makes a missing terminator show up as extra text.
    memset(name, 'Z', sizeof name);
    ASSERT_EQ(0, Name(&f, name, sizeof name));
    EXPECT_STREQ(c.expected, name) << c.platform << " " << c.major << "." << c.minor;
    // The number fields are copied from the record even when the name is empty.
    EXPECT_EQ(static_cast<int>(c.major), f.major);
    EXPECT_EQ(static_cast<int>(c.minor), f.minor);
    EXPECT_EQ(7601, f.build);
    EXPECT_EQ(static_cast<int>(c.platform), f.platform);
    EXPECT_EQ(c.productType, f.productType);
  }
}

TEST(OsName, BadArgumentsWriteNothingAndShortBuffersStayTerminated) {
  Inject(2, 6, 1, 1, "Service Pack 1");
  Fields f;
  char name[5];
  memset(name, 'Z', sizeof name);
  // A five-byte buffer still succeeds: it holds the first four characters and a terminator.
  ASSERT_EQ(0, Name(&f, name, sizeof name));
  EXPECT_STREQ("Wind", name);

  char untouched[8] = "keep";
  Fields g;
  // A zero size, or any null pointer, gives -1.
  EXPECT_EQ(-1, Name(&g, untouched, 0));
  EXPECT_EQ(-1, GetOperatingSystemName(nullptr, &g.minor, &g.build, &g.platform, &g.productType, untouched, 8));
  EXPECT_EQ(-1, GetOperatingSystemName(&g.major, &g.minor, &g.build, &g.platform, nullptr, untouched, 8));
  EXPECT_EQ(-1, Name(&g, nullptr, 8));
  // A failed call writes neither the buffer nor the fields.
  EXPECT_STREQ("keep", untouched);
  EXPECT_EQ(-9, g.major);
  EXPECT_EQ(-9, g.minor);
}

TEST(OsName, TheHostIsNamedTruthfully) {
  struct utsname host;
  ASSERT_EQ(0, uname(&host));
  Fields f;
  char name[1000];
  ASSERT_EQ(0, Name(&f, name, sizeof name));
  std::string text = name;
  // The name must start with the kernel's name and release, separated by one space.
  EXPECT_EQ(0u, text.find(std::string(host.sysname) + " " + host.release)) << text;
  EXPECT_EQ(std::string::npos, text.find("Windows")) << text;
  EXPECT_EQ(static_cast<int>(VER_PLATFORM_POSIX), f.platform);
  unsigned major = 0;
  // Reads only the release's leading number; for example "6.1.0" gives 6.
  sscanf(host.release, "%u", &major);
  EXPECT_EQ(static_cast<int>(major), f.major);
}

}  // namespace
