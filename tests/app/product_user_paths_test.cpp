// The per-user folders and the log file's path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/user_paths.h"

namespace {

// The company folder and then the product folder, as appended to the data home; the log name
// starts with a slash so the three parts join by plain concatenation.
const std::string kProductTail = "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari";
const std::string kLogName = "/VARovu Viz 2.0 Ididur Idudari.log";

class UserPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array; pointing
    // XDG_DATA_HOME at it makes BuildUserPaths work inside a throwaway folder.
    char pattern[] = "/tmp/vurova2-paths-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_root = pattern;
    setenv("XDG_DATA_HOME", m_root.c_str(), 1);
  }
  // Also removes the blocking files and deep folders that the cases create.
  void TearDown() override { std::filesystem::remove_all(m_root); }
  std::string m_root;
};

TEST_F(UserPathsTest, MissingFoldersAreCreatedAndExistingOnesKept) {
  ASSERT_EQ(0, BuildUserPaths());
  EXPECT_EQ(m_root + kProductTail + kLogName, g_szLogFilePath);
  EXPECT_TRUE(std::filesystem::is_directory(m_root + kProductTail));

  // getline stops at the newline but keeps the carriage return, so an untouched file reads back as
  // "earlier run\r".
  std::ofstream(m_root + kProductTail + kLogName) << "earlier run\r\n";
  ASSERT_EQ(0, BuildUserPaths());
  EXPECT_EQ(m_root + kProductTail + kLogName, g_szLogFilePath);
  std::ifstream log(m_root + kProductTail + kLogName);
  std::string line;
  std::getline(log, line);
  EXPECT_EQ("earlier run\r", line);
}

// In the first case a plain file stands where the company folder goes; in the second the data home
// itself lies under a plain file. Either way the call returns -1, yet the log path still names the
// intended place.
TEST_F(UserPathsTest, FoldersThatCannotBeMadeGiveMinusOneAndStillAPath) {
  struct Case {
    std::string dataHome;
    std::string setup;  // a plain file standing where a folder should be
  } cases[] = {
      {m_root, m_root + "/Quillon Labs"},
      {m_root + "/file/below", m_root + "/file"},
  };
  for (const Case &c : cases) {
    // Clears the previous case's blocking file so each case starts from an empty root.
    std::filesystem::remove_all(m_root + "/Quillon Labs");
    if (!c.setup.empty()) {
      std::filesystem::create_directories(std::filesystem::path(c.setup).parent_path());
      std::ofstream(c.setup) << "a file";
    }
    setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
    // The streamed values name the failing case in the message.
    EXPECT_EQ(-1, BuildUserPaths()) << c.dataHome << " " << c.setup;
    EXPECT_EQ(c.dataHome + kProductTail + kLogName, g_szLogFilePath);
  }
}

// A new account has no data folder yet; the log must not silently go nowhere.
TEST_F(UserPathsTest, AMissingDataFolderIsMadePrivate) {
  // Three levels that do not exist yet; the checks below show the data home itself gets mode 0700.
  std::string dataHome = m_root + "/new-account/.local/share";
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  ASSERT_EQ(0, BuildUserPaths());
  EXPECT_EQ(dataHome + kProductTail + kLogName, g_szLogFilePath);
  EXPECT_TRUE(std::filesystem::is_directory(dataHome + kProductTail));
  struct stat info;
  ASSERT_EQ(stat(dataHome.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The company and product folders hold the log (serial numbers, paths): private whatever the umask.
TEST_F(UserPathsTest, TheLogFoldersAreMadePrivate) {
  // With a zero umask, loose creation modes would show through. The umask is restored before any
  // assertion, so a failing check cannot leave it at zero.
  mode_t saved = umask(0);
  int result = BuildUserPaths();
  umask(saved);
  ASSERT_EQ(0, result);
  for (const std::string &folder : {m_root + "/Quillon Labs", m_root + kProductTail}) {
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(UserPathsTest, WithoutAnApplicationDataFolderTheLogLiesInTheRoot) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  // With neither variable set there is no data home, and the path falls back to the bare log name.
  EXPECT_EQ(-1, BuildUserPaths());
  EXPECT_EQ(kLogName, g_szLogFilePath);
}

TEST_F(UserPathsTest, AFolderNameThatWouldBeCutIsNotUsed) {
  // Fits the 260-byte application-data text, but not with the company and product names after it.
  std::string deep = m_root + "/" + std::string(240 - m_root.size(), 'd');
  // deep is 241 bytes: under 260, but the 43-byte company and product tail pushes it to 284.
  std::filesystem::create_directories(deep);
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  EXPECT_EQ(-1, BuildUserPaths());
  EXPECT_EQ(kLogName, g_szLogFilePath);
  // Nothing was created under deep, so no folder with a cut-off name was made.
  EXPECT_TRUE(std::filesystem::is_empty(deep));
}

}  // namespace
