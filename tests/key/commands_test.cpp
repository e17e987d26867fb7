// Hexadecimal text in both directions and the command line builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "key/key.h"

namespace {

// HexParse writes its output even when it fails: a non-hex character is rejected only after the
// value has moved up one digit, so "12X" leaves 0x120 and "1 2" leaves 0x10. Digits past eight
// shift the top one out without error, so "123456789" gives 0x23456789.
TEST(HexParseTest, Table) {
  struct Case {
    const char *text;
    int result;
    uint32_t value;
  };
  // The 0x80 byte is split from "34" because a hex escape would otherwise swallow the digits after
  // it; the table expects that byte to end parsing with success, keeping 0x12.
  const Case cases[] = {
      {"", 0, 0},
      {"102E", 0, 0x102E},
      {"abcDEF", 0, 0xABCDEF},
      {"12X", -1, 0x120},
      {"X", -1, 0},
      {"123456789", 0, 0x23456789},
      {"FFFFFFFF", 0, 0xFFFFFFFF},
      {"1 2", -1, 0x10},
      {"12\x80"
       "34",
       0, 0x12},
  };
  for (const Case &c : cases) {
    // Starting at 99 shows that even the empty text stores 0 rather than leaving the output
    // untouched.
    uint32_t value = 99;
    EXPECT_EQ(HexParse(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  uint32_t value = 0;
  EXPECT_EQ(HexParse(nullptr, &value), -1);
  EXPECT_EQ(HexParse("1", nullptr), -1);
}

// Capacity counts the trailing NUL the put functions write, so two digits of 0x3AB fit as "AB" in
// 3 bytes and a terminator needs one more. When only the terminator does not fit, the digits and
// NUL are still written, position still advances, and -1 is returned.
TEST(HexPutTest, RoomAndTerminators) {
  struct Case {
    int capacity, start;
    bool word;
    char terminator;
    int result;
    const char *text;  // buffer from 0 up to the NUL
    int position;
  };
  const Case cases[] = {
      {3, 0, false, 0, 0, "AB", 2},       {3, 0, false, '\r', -1, "AB", 2},   {4, 0, false, '\r', 0, "AB\r", 3},
      {2, 0, false, 0, -1, "", 0},        {5, 2, false, 0, 0, "..AB", 4},     {4, 2, false, 0, -1, "..", 2},
      {5, 0, true, 0, 0, "CDAB", 4},      {4, 0, true, 0, -1, "", 0},         {5, 0, true, '\r', -1, "CDAB", 4},
      {6, 0, true, '\r', 0, "CDAB\r", 5}, {5, 0, true, '\x90', 0, "CDAB", 4},  // a negative terminator counts as none
  };
  for (const Case &c : cases) {
    char buffer[16];
    // Dots everywhere and a NUL at the start make the expected text show exactly what the call
    // wrote, since a write must end in its own NUL.
    memset(buffer, '.', sizeof(buffer));
    buffer[c.start] = '\0';
    int position = c.start;
    int result = c.word ? HexPutWord(buffer, c.capacity, &position, 0x12CDAB, c.terminator)
                        : HexPutByte(buffer, c.capacity, &position, 0x3AB, c.terminator);
    EXPECT_EQ(result, c.result) << c.capacity << "/" << c.start;
    EXPECT_EQ(position, c.position) << c.capacity << "/" << c.start;
    EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof(buffer))), c.text);
  }
  int position = 0;
  EXPECT_EQ(HexPutByte(nullptr, 3, &position, 1, 0), -1);
  char buffer[3];
  EXPECT_EQ(HexPutByte(buffer, 3, nullptr, 1, 0), -1);
}

TEST(CommandBuilderTest, WireForms) {
  char line[KEY_COMMAND_BUFFER_SIZE];
  memset(line, 'x', sizeof(line));
  EXPECT_EQ(KeyBuildCommand(line, sizeof(line), 'v'), 2);
  EXPECT_EQ(std::string(line, 3), std::string("v\r\0", 3));
  // The builder clears the whole buffer, so the 298 bytes after "v\r" are zero rather than the 'x'
  // fill.
  EXPECT_EQ(std::string(line, sizeof(line)), std::string("v\r") + std::string(298, '\0'));
  EXPECT_EQ(KeyBuildByteCommand(line, sizeof(line), 'M', 1), 4);
  EXPECT_STREQ(line, "M01\r");
  EXPECT_EQ(KeyBuildWordCommand(line, sizeof(line), 'Q', 0), 6);
  EXPECT_STREQ(line, "Q0000\r");
  EXPECT_EQ(KeyBuildWordCommand(line, sizeof(line), 'Q', 0xBEEF), 6);
  EXPECT_STREQ(line, "QBEEF\r");
}

TEST(CommandBuilderTest, SmallOrMissingBuffers) {
  char line[8];
  // -452 marks a missing or short buffer; a plain command needs its letter, CR and NUL, so 3
  // bytes.
  EXPECT_EQ(KeyBuildCommand(nullptr, 300, 'v'), -452);
  EXPECT_EQ(KeyBuildCommand(line, 2, 'v'), -452);
  EXPECT_EQ(KeyBuildCommand(line, 3, 'v'), 2);
  EXPECT_EQ(KeyBuildByteCommand(line, 4, 'M', 1), -452);
  EXPECT_EQ(KeyBuildByteCommand(line, 5, 'M', 1), 4);
  // 'Q' passes the size check at 5 bytes but its digits and CR need 7.
  EXPECT_EQ(KeyBuildWordCommand(line, 5, 'Q', 0), -1);
  EXPECT_EQ(KeyBuildWordCommand(line, 6, 'Q', 0), -1);
  EXPECT_EQ(KeyBuildWordCommand(line, 7, 'Q', 0), 6);
  char response[KEY_COMMAND_BUFFER_SIZE];
  uint32_t state = 1;
  EXPECT_EQ(KeyBuildChallengeResponse(response, 131, 0, &state), -452);
  EXPECT_EQ(KeyBuildChallengeResponse(response, 132, 0, &state), 130);
  EXPECT_EQ(KeyBuildChallengeResponse(response, 132, 0, nullptr), -401);
}

}  // namespace
