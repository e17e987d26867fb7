/*
 * Tests the process-wide key state that Win32SetKeyState feeds and GetKeyState reports. A pressed
 * key reads negative with bit 0x8000 set, and a released or out-of-range key reads 0. TearDown
 * calls Win32ResetKeyState so a key left down cannot leak into the next test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "win32/input.h"
#include "win32/input_host.h"

namespace {

class InputKeys : public ::testing::Test {
 protected:
  void TearDown() override { Win32ResetKeyState(); }
};

TEST_F(InputKeys, GetKeyStateIsNegativeExactlyWhileTheFedKeyIsDown) {
  for (int key : {VK_CONTROL, VK_SHIFT, VK_MENU, int{'A'}, VK_F4}) {
    EXPECT_EQ(GetKeyState(key), 0) << key;
    Win32SetKeyState(key, true);
    EXPECT_LT(GetKeyState(key), 0) << key;
    EXPECT_NE(GetKeyState(key) & 0x8000, 0) << key;
    // Pressing one key must leave another at 0; 'B' is checked when the key under test is 'A'
    // itself.
    EXPECT_EQ(GetKeyState(key == 'A' ? 'B' : 'A'), 0) << key;
    Win32SetKeyState(key, false);
    EXPECT_EQ(GetKeyState(key), 0) << key;
  }
}

TEST_F(InputKeys, ResetReleasesEveryKeyAndOutOfRangeKeysAreIgnored) {
  Win32SetKeyState(VK_CONTROL, true);
  Win32SetKeyState(VK_SHIFT, true);
  // Keys -1 and 256 lie outside 0..255 and must set nothing, which the zero reads at both ends of
  // the range, 0 and 255, also confirm.
  Win32SetKeyState(-1, true);
  Win32SetKeyState(256, true);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
  EXPECT_EQ(GetKeyState(0), 0);
  EXPECT_EQ(GetKeyState(255), 0);
  Win32ResetKeyState();
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

TEST_F(InputKeys, StateFedOnOneThreadIsSeenOnAnother) {
  // Set on one thread, read here and again on a third, so the state is shared across threads
  // rather than per thread; each join orders the write before the later read.
  std::thread([] { Win32SetKeyState(VK_CONTROL, true); }).join();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  SHORT seen = 0;
  std::thread([&seen] { seen = GetKeyState(VK_CONTROL); }).join();
  EXPECT_LT(seen, 0);
}

}  // namespace
