// The user's and the system's folders, and folder creation.
#include <gtest/gtest.h>

#include <string>

#include "shell_test_support.h"
#include "win32/kernel.h"
#include "win32/shell.h"

namespace {

using shelltest::ScopedEnv;
using shelltest::TempFolder;

// XDG_DATA_HOME is used only when absolute; otherwise HOME plus /.local/share is used. With
// neither, the result is E_FAIL and an empty path. HOME is not needed when XDG_DATA_HOME is
// absolute.
TEST(ShellFolders, AppDataComesFromTheXdgDataHomeElseHome) {
  struct Case {
    const char *dataHome;
    const char *home;
    HRESULT result;
    const char *expected;
  } cases[] = {
      {"/data/home", "/home/u", S_OK, "/data/home"},
      {nullptr, "/home/u", S_OK, "/home/u/.local/share"},
      {"", "/home/u", S_OK, "/home/u/.local/share"},
      {"relative/is/ignored", "/home/u", S_OK, "/home/u/.local/share"},
      {nullptr, nullptr, E_FAIL, ""},
      {nullptr, "", E_FAIL, ""},
      {"/data/home", nullptr, S_OK, "/data/home"},
  };
  for (const Case &c : cases) {
    ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedEnv home("HOME", c.home);
    // Starting from "untouched" shows that a failure still writes an empty string.
    char path[MAX_PATH] = "untouched";
    EXPECT_EQ(c.result, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path));
    EXPECT_STREQ(c.expected, path);
  }
  // A slash plus MAX_PATH characters cannot fit with its terminator, so E_FAIL. An unknown folder
  // id also fails.
  ScopedEnv tooLong("XDG_DATA_HOME", ("/" + std::string(MAX_PATH, 'x')).c_str());
  char path[MAX_PATH];
  EXPECT_EQ(E_FAIL, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path));
  EXPECT_EQ(E_FAIL, SHGetFolderPathA(nullptr, 0x7777, nullptr, SHGFP_TYPE_CURRENT, path));
}

// Without the variable, the system folder is /usr/bin. With it, the path is returned as given and
// created only when the create flag is TRUE.
TEST(ShellFolders, SystemFolderComesFromOurVariableAndIsCreatedOnlyWhenAsked) {
  char path[MAX_PATH];
  {
    ScopedEnv system("VUROVA2_SYSTEM_DIR", nullptr);
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, FALSE));
    EXPECT_STREQ("/usr/bin", path);
  }
  TempFolder folder;
  std::string system = folder.File("windows/system32");
  ScopedEnv variable("VUROVA2_SYSTEM_DIR", system.c_str());
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, FALSE));
  EXPECT_EQ(system, path);
  EXPECT_NE(0, access(system.c_str(), F_OK));
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_SYSTEM, TRUE));
  EXPECT_EQ(0, access(system.c_str(), F_OK));
}

// An existing folder gives ERROR_ALREADY_EXISTS. A missing parent is not created and gives
// ERROR_PATH_NOT_FOUND, as does an empty path.
TEST(ShellFolders, CreateDirectoryReportsWhatStoodInTheWay) {
  TempFolder folder;
  std::string fresh = folder.File("fresh");
  EXPECT_TRUE(CreateDirectoryA(fresh.c_str(), nullptr));
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {fresh, ERROR_ALREADY_EXISTS},
      {folder.File("missing/child"), ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case &c : cases) {
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA(c.path.c_str(), nullptr)) << c.path;
    EXPECT_EQ(c.error, GetLastError()) << c.path;
  }
  // A null path fails.
  EXPECT_FALSE(CreateDirectoryA(nullptr, nullptr));
}

}  // namespace
