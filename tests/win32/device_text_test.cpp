/*
 * Tests win32impl::DeviceText, which turns raw text from a device or the system into one printable
 * line no longer than a byte limit. Each case gives the raw bytes, the limit and the expected
 * output, and the output is also checked never to exceed the limit. In the default mode, valid
 * UTF-8 is kept and control bytes, C1 controls, line separators and malformed sequences are
 * written as \xNN escapes. With false as the third argument, high bytes are kept as they are,
 * while control bytes are still escaped.
 */
#include "win32/device_text.h"

#include <gtest/gtest.h>

#include <string>

using win32impl::DeviceText;

TEST(DeviceText, EscapesWhatCouldBreakALineAndKeepsRealText) {
  const struct {
    const char *what;
    std::string raw;
    size_t limit;
    std::string shown;
  } cases[] = {
      {"plain", "REDere Zud 2.0\n", 126, "REDere Zud 2.0"},
      {"surrounding blanks and NULs", std::string(" \tKey\r\n\0\0", 10), 126, "Key"},
      {"control characters inside", std::string("a\nb\0c\x1b\x7f", 7), 126, "a\\x0Ab\\x00c\\x1B\\x7F"},
      {"valid UTF-8 of every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1", 126,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1"},
      {"C1 control and line separators",
       "\xC2\x9B"
       "1\xE2\x80\xA9",
       126, "\\xC2\\x9B1\\xE2\\x80\\xA9"},
      {"stray continuation and bad lead", "\x80x\xFEy", 126, "\\x80x\\xFEy"},
      {"overlong slash", "\xC0\xAF", 126, "\\xC0\\xAF"},
      {"overlong three-byte form", "\xE0\x80\xAF", 126, "\\xE0\\x80\\xAF"},
      {"surrogate", "\xED\xB0\x80", 126, "\\xED\\xB0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 126, "\\xF4\\x90\\x80\\x80"},
      {"sequence cut by the end", "ab\xE2\x82", 126, "ab\\xE2\\x82"},
      {"cut keeps whole characters", "abc\xE2\x82\xAC", 5, "abc"},
      {"cut keeps whole escapes", "ab\x01", 5, "ab"},
      {"cut at the limit exactly", "abc\x01", 7, "abc\\x01"},
      {"blank left by the cut is dropped", "ab cd", 3, "ab"},
      {"nothing", "\n", 126, ""},
  };
  // The limit counts output bytes, escapes included: with limit 5, "ab\x01" gives "ab" because the
  // four-byte escape does not fit after two bytes, while "abc\x01" fits exactly in 7.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown = DeviceText(c.raw, c.limit);
    EXPECT_EQ(shown, c.shown);
    // The limit holds for every case, whatever was escaped or cut.
    EXPECT_LE(shown.size(), c.limit);
  }
}

// Windows' own texts (its error messages) come in its ANSI code page, not UTF-8: their letters
// stay, only what could break a line or drive a terminal is escaped.
TEST(DeviceText, ATextInALegacyCodePageKeepsItsLettersAndLosesItsControls) {
  EXPECT_EQ(DeviceText("Acc\xE8s refus\xE9", 120, false), "Acc\xE8s refus\xE9");
  EXPECT_EQ(DeviceText("a\r\nb\x1b[2J\x7f%s", 120, false), "a\\x0D\\x0Ab\\x1B[2J\\x7F%s");
  EXPECT_EQ(DeviceText("\x83\x74\x83\x40\x83\x43\x83\x8B", 120, false), "\x83\x74\x83\x40\x83\x43\x83\x8B");
  // The cut that keeps whole escapes applies in this mode too.
  EXPECT_EQ(DeviceText("ab\x01", 5, false), "ab");
}
