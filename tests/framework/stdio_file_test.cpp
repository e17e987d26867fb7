// The text file class: translation, creation and truncation, and sharing between holders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/file.h"
#include "win32/kernel.h"

namespace {

class StdioFileTest : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. Each test gets
  // its own folder, which TearDown removes.
  void SetUp() override {
    char pattern[] = "/tmp/vurova2-file-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    m_folder = pattern;
    m_path = m_folder + "/f.txt";
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }
  // The file is read in binary so the carriage returns written by the class are seen exactly.
  std::string Content() const {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Put overwrites the file with the exact bytes given, with no translation.
  void Put(const std::string &text) { std::ofstream(m_path, std::ios::binary) << text; }
  std::string m_folder, m_path;
};

const UINT kLogFlags = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite;

TEST_F(StdioFileTest, TextModeWritesLineFeedsAsCarriageReturnLineFeedAndBinaryDoesNot) {
  EXPECT_EQ(0x3021u, kLogFlags);
  CStdioFile file;
  ASSERT_TRUE(file.Open(m_path.c_str(), kLogFlags));
  // In text mode both WriteString and Write translate: "a\nb" becomes "a\r\nb", and "\n\r\n"
  // becomes "\r\n\r\r\n" because a bare '\r' passes through unchanged.
  file.WriteString("a\nb");
  file.Write("\n\r\n", 3);
  file.Close();
  EXPECT_EQ("a\r\nb\r\n\r\r\n", Content());

  // 3000 line feeds must come out as 6000 bytes of "\r\n" pairs.
  std::string many(3000, '\n');
  ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_TRUE(file.WriteString(many.c_str()));
  file.Close();
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "\r\n";
  EXPECT_EQ(expected, Content());

  // typeBinary turns off the translation, so "x\ny" is written byte for byte.
  ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
  file.WriteString("x\ny");
  file.Close();
  EXPECT_EQ("x\ny", Content());
}

TEST_F(StdioFileTest, CreateTruncatesUnlessToldNotToAndSeekToEndAppends) {
  Put("old\r\n");
  CStdioFile file;
  ASSERT_TRUE(file.Open(m_path.c_str(), kLogFlags));
  // SeekToEnd returns the new position: 5, the length of "old\r\n". Thanks to modeNoTruncate, the
  // new line is appended after it.
  EXPECT_EQ(5u, file.SeekToEnd());
  file.WriteString("new\n");
  file.Close();
  EXPECT_EQ("old\r\nnew\r\n", Content());

  ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite));
  file.Close();
  EXPECT_EQ("", Content());

  std::filesystem::remove(m_path);
  // Without modeCreate, a missing file fails with ERROR_FILE_NOT_FOUND. Even with modeCreate, a
  // missing folder also fails.
  EXPECT_FALSE(file.Open(m_path.c_str(), CFile::modeWrite));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(file.Open((m_folder + "/missing/f.txt").c_str(), kLogFlags));
}

TEST_F(StdioFileTest, ReadStringGivesOneLineAtATime) {
  Put("one\r\ntwo\nthree");
  CStdioFile file;
  ASSERT_TRUE(file.Open(m_path.c_str(), CFile::modeRead));
  char line[64];
  // "\r\n" is read back as "\n". A four-byte buffer holds three characters plus the terminator, so
  // the line is split into "thr" and "ee". At end of file the call returns nullptr.
  ASSERT_NE(nullptr, file.ReadString(line, sizeof line));
  EXPECT_STREQ("one\n", line);
  ASSERT_NE(nullptr, file.ReadString(line, sizeof line));
  EXPECT_STREQ("two\n", line);
  ASSERT_NE(nullptr, file.ReadString(line, 4));
  EXPECT_STREQ("thr", line);
  ASSERT_NE(nullptr, file.ReadString(line, sizeof line));
  EXPECT_STREQ("ee", line);
  EXPECT_EQ(nullptr, file.ReadString(line, sizeof line));
}

// Which second open succeeds while a first holder keeps the file open.
TEST_F(StdioFileTest, SharingDecidesWhetherASecondOpenSucceeds) {
  struct Case {
    UINT holder;
    UINT opener;
    bool opens;
  } cases[] = {
      {CFile::modeWrite | CFile::shareDenyNone, kLogFlags, false},
      {kLogFlags, kLogFlags, false},
      {kLogFlags, CFile::modeWrite | CFile::shareDenyNone, false},
      {kLogFlags, CFile::modeRead | CFile::shareDenyNone, true},
      {CFile::modeRead | CFile::shareDenyNone, kLogFlags, true},
      {CFile::modeWrite | CFile::shareDenyNone, CFile::modeWrite | CFile::shareDenyNone, true},
  };
  for (const Case &c : cases) {
    Put("kept\r\n");
    CFile holder;
    // The holder adds create and no-truncate, so the file exists and Put's content survives.
    ASSERT_TRUE(holder.Open(m_path.c_str(), c.holder | CFile::modeCreate | CFile::modeNoTruncate));
    CStdioFile second;
    EXPECT_EQ(c.opens, second.Open(m_path.c_str(), c.opener)) << std::hex << c.holder << " then " << c.opener;
    // Every refused open reports ERROR_SHARING_VIOLATION.
    if (!c.opens) {
      EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    }
    second.Close();
    holder.Close();
  }
  // A refused truncating open leaves the holder's content whole.
  Put("kept\r\n");
  CFile holder;
  ASSERT_TRUE(holder.Open(m_path.c_str(), CFile::modeWrite | CFile::shareDenyNone));
  CStdioFile truncating;
  EXPECT_FALSE(truncating.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite));
  EXPECT_EQ("kept\r\n", Content());
  holder.Close();
  // Once the holder closes, the same deny-write open succeeds.
  EXPECT_TRUE(truncating.Open(m_path.c_str(), kLogFlags));
}

TEST_F(StdioFileTest, AnotherProcessWritingTheFileMakesADenyWriteOpenFail) {
  int ready[2], release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  // One pipe tells the parent the child holds the file open for writing. The other keeps the child
  // holding until the parent has tried its own open.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CFile holder;
    if (!holder.Open(m_path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone)) _exit(3);
    char c = 'h';
    if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) != 1) _exit(4);
    _exit(0);  // ending the process ends its hold
  }
  char c;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  CStdioFile file;
  EXPECT_FALSE(file.Open(m_path.c_str(), kLogFlags));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
  ASSERT_EQ(1, write(release[1], "r", 1));
  int status = 0;
  // The parent waits for the child to exit so its hold is gone before the final open.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(file.Open(m_path.c_str(), kLogFlags));
}

}  // namespace
