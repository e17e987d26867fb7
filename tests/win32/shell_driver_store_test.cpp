// Copying a driver package into the driver store.
#include <gtest/gtest.h>

#include <string>

#include "shell_test_support.h"
#include "win32/kernel.h"
#include "win32/setupapi.h"

namespace {

using shelltest::ReadWholeFile;
using shelltest::ScopedEnv;
using shelltest::TempFolder;
using shelltest::WriteWholeFile;

class DriverStoreTest : public ::testing::Test {
 protected:
  DriverStoreTest()
      : m_store(m_folder.File("store")),
        m_storeVariable("VUROVA2_DRIVER_STORE", m_store.c_str()),
        m_source(m_folder.File("pkg.inf")),
        m_stored(m_store + "/pkg.inf") {}
  BOOL Copy(DWORD style, std::string source = "") {
    if (source.empty()) source = m_source;
    m_destination[0] = '\0';
    m_component = nullptr;
    return SetupCopyOEMInfA(source.c_str(), nullptr, SPOST_NONE, style, m_destination, 999, &m_required, &m_component);
  }
  TempFolder m_folder;
  std::string m_store;
  ScopedEnv m_storeVariable;
  std::string m_source, m_stored;
  char m_destination[1000];
  DWORD m_required = 0;
  char *m_component = nullptr;
};

TEST_F(DriverStoreTest, ANewPackageIsCopiedAndNamed) {
  WriteWholeFile(m_source, "[Version]\r\nnew\r\n");
  ASSERT_TRUE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ("[Version]\r\nnew\r\n", ReadWholeFile(m_stored));
  EXPECT_EQ(m_stored, m_destination);
  EXPECT_STREQ("pkg.inf", m_component);
  EXPECT_EQ(m_stored.size() + 1, m_required);
}

TEST_F(DriverStoreTest, APresentPackageIsRefusedWithoutOverwriteAndReplacedOnRequest) {
  WriteWholeFile(m_source, "newer");
  ASSERT_TRUE(Copy(SP_COPY_NOOVERWRITE));
  WriteWholeFile(m_source, "newest");
  SetLastError(0);
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  EXPECT_EQ(m_stored, m_destination);
  EXPECT_EQ("newer", ReadWholeFile(m_stored));
  ASSERT_TRUE(Copy(SP_COPY_REPLACEONLY));
  EXPECT_EQ("newest", ReadWholeFile(m_stored));
}

TEST_F(DriverStoreTest, FailuresNameTheirCause) {
  SetLastError(0);
  EXPECT_FALSE(Copy(SP_COPY_NOOVERWRITE, m_folder.File("INF/VURova2/missing.inf")));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

  WriteWholeFile(m_source, "x");
  EXPECT_FALSE(Copy(SP_COPY_REPLACEONLY));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_NE(0, access(m_stored.c_str(), F_OK));

  char tiny[4];
  EXPECT_FALSE(SetupCopyOEMInfA(m_source.c_str(), nullptr, SPOST_NONE, 0, tiny, sizeof tiny, &m_required, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(m_stored.size() + 1, m_required);
  EXPECT_FALSE(SetupCopyOEMInfA(nullptr, nullptr, SPOST_NONE, 0, nullptr, 0, nullptr, nullptr));
}

}  // namespace
