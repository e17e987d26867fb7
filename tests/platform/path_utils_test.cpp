// The program's folder and the folder part of a path, with the host's separator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/path_utils.h"
#include "win32/kernel.h"
#include "win32/seams_shell.h"

namespace {

// The result is the folder's length, for example 14 for "/Tools/Updater". "/app" gives 0 and an
// empty folder, while a path with no separator gives -1 and leaves the path itself in the buffer.
TEST(PathUtils, ModuleFolderIsTheProgramPathCutAtItsLastSeparator) {
  struct Case {
    const char *program;
    int result;
    const char *expected;
  } cases[] = {
      {"/Tools/Updater/app", 14, "/Tools/Updater"},
      {"/app", 0, ""},
      {"app", -1, "app"},
      {"/a b/c.d/e f", 8, "/a b/c.d"},
  };
  for (const Case &c : cases) {
    Win32SetModuleFileNameOverride(c.program);
    char folder[300];
    memset(folder, 'Z', sizeof folder);
    EXPECT_EQ(c.result, GetModuleFolder(folder, sizeof folder)) << c.program;
    EXPECT_STREQ(c.expected, folder) << c.program;
    // The buffer's last byte is zero after every call.
    EXPECT_EQ('\0', folder[299]);
  }
  // The longest path a 260-byte buffer holds whole.
  std::string longest = "/" + std::string(250, 'd') + "/" + std::string(7, 'f');
  ASSERT_EQ(259u, longest.size());
  Win32SetModuleFileNameOverride(longest.c_str());
  char folder[300];
  EXPECT_EQ(251, GetModuleFolder(folder, sizeof folder));
  EXPECT_EQ(longest.substr(0, 251), folder);
}

// A path cut at the buffer would name another file, in an ancestor's folder or one beside it.
TEST(PathUtils, AModulePathTooLongForTheBufferIsAFailure) {
  for (size_t length : {260u, 275u, 4000u}) {
    // 1 + 250 + 1 + (length - 252) characters, which is exactly the given length.
    std::string deep = "/" + std::string(250, 'd') + "/" + std::string(length - 252, 'f');
    Win32SetModuleFileNameOverride(deep.c_str());
    char folder[300];
    memset(folder, 'Z', sizeof folder);
    SetLastError(ERROR_SUCCESS);
    // A path that does not fit gives 0 and ERROR_INSUFFICIENT_BUFFER, and leaves the buffer
    // untouched.
    EXPECT_EQ(0, GetModuleFolder(folder, sizeof folder)) << length;
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError()) << length;
    EXPECT_EQ('Z', folder[0]) << length;
  }
  Win32SetModuleFileNameOverride(nullptr);
}

TEST(PathUtils, ModuleFolderNeedsARoomyBufferAndAKnownProgram) {
  Win32SetModuleFileNameOverride("/Tools/Updater/app");
  char small[259];
  memset(small, 'Z', sizeof small);
  // A 259-byte buffer is too small even for a short path, so its first byte stays unwritten.
  GetModuleFolder(small, sizeof small);
  EXPECT_EQ('Z', small[0]);
  EXPECT_EQ(-1, GetModuleFolder(nullptr, 300));

  Win32SetModuleFileNameOverride(nullptr);
  char real[300];
  ASSERT_GT(GetModuleFolder(real, sizeof real), 0);
  char own[300] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, own, sizeof own), 0u);
  // The real module's folder is its own path up to the last slash.
  EXPECT_EQ(std::string(own).substr(0, std::string(own).rfind('/')), real);
}

TEST(PathUtils, FolderOfPathKeepsTheTrailingSeparator) {
  struct Case {
    const char *path;
    int size;
    int result;
    const char *expected;
  } cases[] = {
      {"/Data/Logs/app.log", 1000, 0, "/Data/Logs/"},
      {"app.log", 1000, 0, "."},
      {"/Data/Logs/x.log", 10, 0, "/Data/"},
      {"/Data/Logs/", 1000, 0, "/Data/Logs/"},
      {"/app.log", 1000, 0, "/"},
      {"", 1000, 0, "."},
      {"/Data/x", 3, 0, "/"},
      {"/Data/x", 2, -1, "ZZ"},
  };
  for (const Case &c : cases) {
    char folder[1000];
    memset(folder, 'Z', sizeof folder);
    // The terminator keeps string comparisons inside the buffer when a case leaves it unwritten.
    folder[sizeof folder - 1] = '\0';
    EXPECT_EQ(c.result, GetFolderOfPath(c.path, folder, c.size)) << c.path << " " << c.size;
    if (c.result == 0) {
      EXPECT_STREQ(c.expected, folder) << c.path << " " << c.size;
    } else {
      // A failed call leaves the buffer's first bytes as they were.
      EXPECT_EQ(0, strncmp(c.expected, folder, 2));
    }
  }
  char folder[8];
  EXPECT_EQ(-1, GetFolderOfPath(nullptr, folder, sizeof folder));
  EXPECT_EQ(-1, GetFolderOfPath("/a/b", nullptr, 8));
}

}  // namespace
