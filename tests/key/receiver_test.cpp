// The reply receiver fed directly with bytes: line assembly, recognition, hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/key/support/receiver_fixture.h"

using keytest::ReceiverConnection;

namespace {

// One line, fed with a CR appended, with the reply and response bits it must set and whether it
// must wake the waiter.
struct RecognitionCase {
  const char *line;  // without the CR
  LONG replyFlags;
  LONG responseFlags;
  bool wakes;
};

// A reply is a first character, a blank and a status letter O or E; a missing blank, another
// status letter, or an unknown or lowercase first character sets nothing and wakes nothing. Error
// answers to both reboot commands stay silent too, "p OK" counts as O, "[ ER" wakes without a bit,
// and any other "[ " line sets the challenge bit even when it cannot be parsed. Only 'v' and 'V'
// need no blank.
TEST(KeyReceiveTest, RecognisesEachReplyByLetterBlankAndStatus) {
  const RecognitionCase cases[] = {
      {"B O", REPLY_REBOOT_OK, 0, true},
      {"B E", 0, 0, false},
      {"BO", 0, 0, false},
      {"b O", REPLY_BOOTLOADER_OK, 0, true},
      {"b E", 0, 0, false},
      {"M O", REPLY_M_OK, 0, true},
      {"M E", REPLY_M_ERROR, 0, true},
      {"M X", 0, 0, false},
      {"Q O", REPLY_Q_OK, 0, true},
      {"Q E", REPLY_Q_ERROR, 0, true},
      {"p O", REPLY_FLASH_OK, 0, true},
      {"p OK", REPLY_FLASH_OK, 0, true},
      {"p E", REPLY_FLASH_ERROR, 0, true},
      {"pO", 0, 0, false},
      {"] O", 0, RESPONSE_OK, true},
      {"] E", 0, RESPONSE_ERROR, true},
      {"[ ER", 0, 0, true},
      {"[ E5", REPLY_CHALLENGE, 0, true},
      {"[ 0102", REPLY_CHALLENGE, 0, true},
      {"[ XY", REPLY_CHALLENGE, 0, true},
      {"[0102", 0, 0, false},
      {"v 102E 102E 81", REPLY_VERSION, 0, true},
      {"vX", REPLY_VERSION, 0, true},
      {"v", REPLY_VERSION, 0, true},
      {"V 3", REPLY_HW_TYPE, 0, true},
      {"", 0, 0, false},
      {"x O", 0, 0, false},
      {"o O", 0, 0, false},
  };
  for (const RecognitionCase &c : cases) {
    SCOPED_TRACE(c.line);
    ReceiverConnection rx;
    rx.feed(std::string(c.line) + "\r");
    EXPECT_EQ(rx.flags(), c.replyFlags);
    EXPECT_EQ(rx.responses(), c.responseFlags);
    EXPECT_EQ(rx.woken(), c.wakes);
    // After each CR the length returns to 0 and all 300 bytes of the line buffer are cleared.
    EXPECT_EQ(rx->lineLength, 0u);
    EXPECT_EQ(std::string(rx->lineBuffer, sizeof(rx->lineBuffer)), std::string(300, '\0'));
  }
}

// Only a CR ends a line; an LF anywhere ends nothing, so a line with no CR yet sets no bit.
TEST(KeyReceiveTest, AssemblesLinesAcrossBlocksAndLineEnds) {
  struct Case {
    std::vector<std::string> blocks;
    LONG flags;
  };
  const Case cases[] = {
      {{"v 10", "2E 10", "2E 81\r"}, REPLY_VERSION},
      {{"v", " ", "102E 102E 81", "\r"}, REPLY_VERSION},
      {{"v 102E 102E 81\r\n"}, REPLY_VERSION},
      {{"\n\rv 102E 102E 81\n\r"}, REPLY_VERSION},
      {{"v 102E\n 102E 81\r"}, REPLY_VERSION},
      {{"v 102E 102E 81\n"}, 0},  // a bare LF ends nothing
      {{"v 102E 102E 81"}, 0},    // no CR yet
      {{"p O\rV 7\r"}, REPLY_FLASH_OK | REPLY_HW_TYPE},
  };
  for (const Case &c : cases) {
    ReceiverConnection rx;
    for (const std::string &block : c.blocks) rx.feed(block);
    EXPECT_EQ(rx.flags(), c.flags) << c.blocks[0];
  }
}

// Splitting at every point, then feeding one byte at a time, shows that partial lines survive
// between calls. The garbage line and "[ ER" add no bits, and appVersion takes the second field,
// 0x102F.
TEST(KeyReceiveTest, EveryByteSplitGivesTheSameResult) {
  const std::string stream = "garbage\rM O\r\nv 102E 102F 81\r[ ER\rQ E\r";
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    ReceiverConnection rx;
    rx.feed(stream.substr(0, cut));
    rx.feed(stream.substr(cut));
    EXPECT_EQ(rx.flags(), REPLY_M_OK | REPLY_VERSION | REPLY_Q_ERROR) << cut;
    EXPECT_EQ(rx->appVersion, 0x102F);
  }
  ReceiverConnection single;
  for (char c : stream) single.feed(std::string(1, c));
  EXPECT_EQ(single.flags(), REPLY_M_OK | REPLY_VERSION | REPLY_Q_ERROR);
}

TEST(KeyReceiveTest, TwoLinesInOneBlockSetBothBitsAndWakeOnce) {
  ReceiverConnection rx;
  rx.feed("v 1 2 3\rV 4\r");
  EXPECT_EQ(rx.flags(), REPLY_VERSION | REPLY_HW_TYPE);
  EXPECT_TRUE(rx.woken());
  // Two lines set the event twice, but one wait consumes it, so the second check finds nothing.
  EXPECT_FALSE(rx.woken());
}

TEST(KeyReceiveTest, UnsolicitedLinesBetweenCommandAndReplyKeepTheirOwnBits) {
  ReceiverConnection rx;
  rx.feed("noise\r");
  EXPECT_FALSE(rx.woken());
  rx.feed("M O\rhello\rv 102E 102E 81\r");
  EXPECT_EQ(rx.flags(), REPLY_M_OK | REPLY_VERSION);
  EXPECT_EQ(rx->appType, 0x81);
}

TEST(KeyReceiveTest, BitsStaySetUntilConsumed) {
  ReceiverConnection rx;
  // The receiver adds its bit to the ones already set and keeps a bit it did not set.
  rx->replyFlags = REPLY_FLASH_ERROR;
  rx.feed("b O\r");
  EXPECT_EQ(rx.flags(), REPLY_FLASH_ERROR | REPLY_BOOTLOADER_OK);
}

TEST(KeyReceiveTest, LineLengthLimit) {
  struct Case {
    size_t characters;
    bool recognised;
  };
  // 298 characters fit; the 299th discards the line and the CR then ends an empty one.
  for (Case c : {Case{297, true}, Case{298, true}, Case{299, false}, Case{5000, false}}) {
    ReceiverConnection rx;
    // "p O" plus padding makes a line of exactly the case's length; indexes 298 and 299 must stay
    // NUL, the last two of the 300 bytes.
    std::string line = "p O" + std::string(c.characters - 3, 'x');
    rx.feed(line + "\r");
    EXPECT_EQ(rx.flags() == REPLY_FLASH_OK, c.recognised) << c.characters;
    EXPECT_EQ(rx.woken(), c.recognised) << c.characters;
    EXPECT_EQ(rx->lineLength, 0u);
    EXPECT_EQ(rx->lineBuffer[298], '\0');
    EXPECT_EQ(rx->lineBuffer[299], '\0');
  }
}

// After a discard the receiver does not wait for a CR: the bytes that follow begin a fresh line.
TEST(KeyReceiveTest, BytesAfterADiscardedLineStartANewOne) {
  ReceiverConnection rx;
  // 298 characters fill the buffer, the next one is dropped with them, then "p O" follows.
  rx.feed(std::string(298, 'z') + "!" + "p O\r");
  EXPECT_EQ(rx.flags(), REPLY_FLASH_OK);
}

TEST(KeyReceiveTest, VersionFields) {
  struct Case {
    const char *line;
    int32_t bootloader, app, type;
  };
  const Case cases[] = {
      {"v 102E 102E 81", 0x102E, 0x102E, 0x81},
      {"v102E 102E 81", 0x102E, 0x102E, 0x81},
      {"v    1020   102C    81", 0x1020, 0x102C, 0x81},
      {"v 1020 102C", 0x1020, 0x102C, 0},
      {"v 1020", 0x1020, 0, 0},
      {"v 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", 1, 2, 3},
      {"v 12X 5 6", 0x120, 5, 6},
      {"v abcdef 0 1", 0xABCDEF, 0, 1},
      // Fields are cut at 11 characters; the rest begins the next field.
      {"v 0000000000012 5", 0, 0x12, 0x5},
      // Digits beyond eight are shifted out of the 32-bit value.
      {"v 123456789 0 0", 0x23456789, 0, 0},
      {"vX", 0, 0, 0},
      {"v", 0, 0, 0},
      {"v \x90\x91 1 1", 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ReceiverConnection rx;
    // Presetting 77 shows that each version line writes all three fields, missing ones as 0. "12X"
    // keeps 0x120 as HexParse does, and in the last case the high bytes leave all three at 0.
    rx->bootloaderVersion = rx->appVersion = rx->appType = 77;
    rx.feed(std::string(c.line) + "\r");
    EXPECT_EQ(rx.flags(), REPLY_VERSION);
    EXPECT_EQ(rx->bootloaderVersion, c.bootloader);
    EXPECT_EQ(rx->appVersion, c.app);
    EXPECT_EQ(rx->appType, c.type);
  }
}

TEST(KeyReceiveTest, HardwareTypeField) {
  struct Case {
    const char *line;
    uint32_t hardware;
  };
  // "V ABCDEF012345" is cut to the 11 characters ABCDEF01234, whose last eight digits remain:
  // 0xDEF01234. Only the first field is taken.
  const Case cases[] = {{"V 3", 3}, {"V   1F 7", 0x1F}, {"V0A", 0xA}, {"V ABCDEF012345", 0xDEF01234}};
  for (const Case &c : cases) {
    ReceiverConnection rx;
    rx.feed(std::string(c.line) + "\r");
    EXPECT_EQ(rx.flags(), REPLY_HW_TYPE) << c.line;
    EXPECT_EQ(rx->hardwareType, c.hardware) << c.line;
  }
}

TEST(KeyReceiveTest, ChallengeLineFillsWordAndSeed) {
  ReceiverConnection rx;
  rx.feed("[ 01\r");
  EXPECT_EQ(rx.flags(), REPLY_CHALLENGE);
  // The single byte "01" lands in the seed's top byte while the word stays 0.
  EXPECT_EQ(rx->challengeSeed, 0x01000000u);
  EXPECT_EQ(rx->challengeWord, 0u);
}

TEST(KeyReceiveTest, UnparsableChallengeKeepsThePreviousValues) {
  ReceiverConnection rx;
  rx->challengeWord = 0x11111111;
  rx->challengeSeed = 0x22222222;
  rx.feed("[ XY\r");
  // The bit is set even though neither value changes.
  EXPECT_EQ(rx.flags(), REPLY_CHALLENGE);
  EXPECT_EQ(rx->challengeWord, 0x11111111u);
  EXPECT_EQ(rx->challengeSeed, 0x22222222u);
}

TEST(KeyReceiveTest, HostileBytesNeverOverrunOrFakeSuccess) {
  std::string hostile;
  // 4096 bytes of the pattern (i*131+7) mod 256, followed by "p O" with NULs in place of the
  // blank, which must not count as a flash reply.
  for (int i = 0; i < 4096; ++i) hostile.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  hostile += std::string("\0\0p\0O\r", 6);
  hostile += std::string(5000, '\x80') + "\r";
  // "[ " plus 297 digits makes 299 characters, one over the limit, so the challenge line is
  // discarded.
  hostile += "[ " + std::string(297, '1') + "\r";
  ReceiverConnection rx;
  rx.feed(hostile);
  EXPECT_EQ(rx.flags() & REPLY_FLASH_OK, 0);
  EXPECT_LE(rx->lineLength, 298u);
  // A null connection is refused with -1.
  EXPECT_EQ(KeyReceive(hostile.data(), 10, nullptr), -1);
}

}  // namespace
