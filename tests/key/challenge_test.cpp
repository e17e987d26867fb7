// Challenge parsing, the shift-register generator and the response line, against values worked
// out by hand or by an independent implementation outside this code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "key/key.h"
#include "keysim/key_challenge.h"

namespace {

// The challenge bytes (i * 37 + 11) mod 256 as a reply line.
const char kChallengeLine[] =
    "[ 0B30557A9FC4E90E33587DA2C7EC11365B80A5CAEF14395E83A8CDF2173C6186ABD0F51A3F6489AED3F81D42"
    "678CB1D6FB20456A8FB4D9FE23486D92B7DC0126";
// What ParseChallenge must write for kChallengeLine; ResponseFor then starts the generator from
// this seed and warms it up by 50 plus the word's low byte, 0xDD = 221, so 271 steps.
const uint32_t kChallengeWord = 0xBA8CA9DD;
const uint32_t kChallengeSeed = 0x1867B800;
// The exact line KeyBuildChallengeResponse must give for the word and seed above: ']', 128 hex
// digits and a carriage return, 130 characters in all.
const char kResponseLine[] =
    "]A6532994CA3098CCE6731B8DC66331D9ECFC7BBD2391C8E9F259048241A09A4C2613899A4D26138977BDDEEF7737"
    "1B8DC66359FCFEFF7FEEF7FB7DBE8A452291\r";

// Repeats `pair` `bytes` times, so Digits(64, "01") is 128 digits, a full 64-byte challenge of
// 0x01 bytes.
std::string Digits(int bytes, const char *pair) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += pair;
  return text;
}

TEST(ParseChallengeTest, KnownAnswers) {
  struct Case {
    std::string line;
    uint32_t word, seed;
  };
  // Byte 60 holds nibble 120 (the word's first nibble), byte 35 nibble 71, byte 17 nibble 34,
  // byte 45 nibble 91, byte 32 nibble 64, byte 22 nibble 45, byte 33 nibble 66, byte 26 nibble 53.
  std::string placed(128, '0');
  auto put = [&](int nibble, char digit) { placed[nibble] = digit; };
  put(120, '1');
  put(71, '2');
  put(34, '3');
  put(91, '4');
  put(64, '5');
  put(45, '6');
  put(66, '7');
  put(53, '8');
  // In the all-"01" case each 4-byte word is 0x01010101 and the expected seed is sixteen of them
  // added; with "FF" the unsigned product 16 * 0xFFFFFFFF wraps to 0xFFFFFFF0. Lines shorter than
  // a full challenge leave the word 0.
  const Case cases[] = {
      {"[ 01", 0, 0x01000000},
      {"[01", 0, 0x01000000},
      {"[     01", 0, 0x01000000},
      {"[ 00 11 22", 0, 0x00112200},
      {"[ 00  11   22", 0, 0x00112200},
      {"[ 123", 0, 0x12030000},                                 // odd count: the last digit is a byte of its own
      {"[ " + Digits(64, "01"), 0x01010101, 16 * 0x01010101u},  // odd nibbles are 1
      {"[ " + Digits(64, "FF"), 0xFFFFFFFF, 16 * 0xFFFFFFFFu},
      // Seed: each digit weighted by its place in its 4-byte word (nibble n % 8).
      {"[ " + placed, 0x12345678,
       0x10000000u + 0x2u + 0x00300000u + 0x00040000u + 0x50000000u + 0x00000600u + 0x00700000u + 0x00000800u},
      {kChallengeLine, kChallengeWord, kChallengeSeed},
  };
  for (const Case &c : cases) {
    // Nonzero starting values, so a case expecting 0 shows the parser wrote it.
    uint32_t word = 1, seed = 2;
    EXPECT_EQ(ParseChallenge(c.line.c_str(), &word, &seed), 0) << c.line;
    EXPECT_EQ(word, c.word) << c.line;
    EXPECT_EQ(seed, c.seed) << c.line;
  }
}

TEST(ParseChallengeTest, NotAChallenge) {
  for (const char *line : {"[ ", "[", "[ XY", "] 01", "", "[ \x80"}) {
    // Here the starting values must survive: a rejected line leaves both outputs untouched.
    uint32_t word = 1, seed = 2;
    EXPECT_EQ(ParseChallenge(line, &word, &seed), -1) << line;
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(seed, 2u);
  }
  uint32_t word = 0;
  // A null line returns -1; one variable serves as both outputs since neither is checked
  // afterwards.
  EXPECT_EQ(ParseChallenge(nullptr, &word, &word), -1);
}

TEST(ChallengeGeneratorTest, KnownOutputs) {
  struct Case {
    uint32_t seed;
    uint32_t outputs[3];
    uint32_t finalState;
  };
  const Case cases[] = {
      {0, {0, 0, 0}, 0},
      {1, {0x00000001, 0xFFFFFFB9, 0x55554D4B}, 0xA1C4D999},
      {0xDEADBEEF, {0xEEFB6AF7, 0x6EF7FBB1, 0x9384D9B1}, 0x14953A87},
  };
  for (const Case &c : cases) {
    uint32_t state = 0;
    // The outputs and the state left after the three steps are checked separately.
    ASSERT_EQ(GeneratorSeed(&state, c.seed), 0);
    for (uint32_t expected : c.outputs) EXPECT_EQ(GeneratorNext(&state), expected) << c.seed;
    EXPECT_EQ(state, c.finalState);
  }
  // Null state pointers give 0xFFFFFFFF from GeneratorNext and -1 from GeneratorSeed.
  EXPECT_EQ(GeneratorNext(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(GeneratorSeed(nullptr, 1), -1);
}

TEST(ChallengeGeneratorTest, FillTakesFiveBytesPerWord) {
  uint32_t state = 0x12345678;
  uint8_t block[12];
  ASSERT_EQ(GeneratorFill(block, 12, &state), 0);
  const uint8_t expected[12] = {0x90, 0x48, 0x24, 0x12, 0x89, 0x4D, 0xA6, 0xD3, 0x69, 0xB4, 0x79, 0x3C};
  EXPECT_EQ(0, memcmp(block, expected, 12));
  EXPECT_EQ(state, 0xF1ACA193u);
  // A zero length, a null block and a null state each give -401, the code MoveNibble also returns
  // for null buffers.
  EXPECT_EQ(GeneratorFill(block, 0, &state), -401);
  EXPECT_EQ(GeneratorFill(nullptr, 4, &state), -401);
  EXPECT_EQ(GeneratorFill(block, 4, nullptr), -401);
}

TEST(MoveNibbleTest, CopiesOneNibbleOnly) {
  const uint8_t source[2] = {0xAB, 0xCD};
  uint8_t destination[2] = {0x12, 0x34};
  // Nibbles count from the high half of byte 0: source nibble 0 is A and destination nibble 3 is
  // the low half of 0x34, giving 0x3A; then source nibble 3, D, goes to the high half of 0x12,
  // giving 0xD2, while byte 1 stays 0x3A.
  EXPECT_EQ(MoveNibble(source, destination, 0, 3), 0);
  EXPECT_EQ(destination[1], 0x3A);
  EXPECT_EQ(MoveNibble(source, destination, 3, 0), 0);
  EXPECT_EQ(destination[0], 0xD2);
  EXPECT_EQ(destination[1], 0x3A);
  EXPECT_EQ(MoveNibble(nullptr, destination, 0, 0), -401);
  EXPECT_EQ(MoveNibble(source, nullptr, 0, 0), -401);
}

// The generator warmed up as the preparation does, then the response line.
std::string ResponseFor(uint32_t word, uint32_t seed) {
  uint32_t state = seed;
  // The warm-up count is 50 plus the word's low byte, so from 50 to 305 steps.
  for (uint32_t i = 0; i < 50 + (word & 0xFF); ++i) GeneratorNext(&state);
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildChallengeResponse(line, sizeof(line), word, &state);
  // A non-positive length becomes an empty string, which fails every comparison made with it.
  return length > 0 ? std::string(line, length) : std::string();
}

TEST(ChallengeResponseTest, KnownResponseLine) {
  std::string line = ResponseFor(kChallengeWord, kChallengeSeed);
  ASSERT_EQ(line.size(), 130u);
  EXPECT_EQ(line, kResponseLine);
}

TEST(ChallengeResponseTest, AgreesWithTheKeysOwnComputation) {
  // Twenty made-up challenges, sent as "[ " and uppercase hex pairs, must give the response
  // keysim::ExpectedResponse computes, written as ']', hex pairs and '\r'.
  for (int variant = 0; variant < 20; ++variant) {
    keysim::ChallengeBlock challenge;
    for (size_t i = 0; i < challenge.size(); ++i)
      challenge[i] = static_cast<uint8_t>(i * (variant + 3) + variant * 59 + (i >> 3) * 7);
    std::string text = "[ ";
    char pair[3];
    for (uint8_t b : challenge) {
      snprintf(pair, sizeof(pair), "%02X", b);
      text += pair;
    }
    uint32_t word = 0, seed = 0;
    ASSERT_EQ(ParseChallenge(text.c_str(), &word, &seed), 0);
    keysim::ChallengeBlock expected = keysim::ExpectedResponse(challenge);
    std::string expectedLine = "]";
    for (uint8_t b : expected) {
      snprintf(pair, sizeof(pair), "%02X", b);
      expectedLine += pair;
    }
    EXPECT_EQ(ResponseFor(word, seed), expectedLine + "\r") << variant;
  }
}

}  // namespace
