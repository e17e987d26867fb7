// The simulated key's behaviour without a transport: replies, mode changes, its checks of the
// image and the challenge response, and its fault switches.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "keysim/key_challenge.h"
#include "keysim/key_logic.h"

using keysim::KeyAction;
using keysim::KeyConfig;
using keysim::KeyFaults;
using keysim::KeyLogic;

namespace {

// Hands the string's bytes to receive() unchanged, so each test sends whole command lines with
// their "\r"; the result holds every action produced, not only sends.
std::vector<KeyAction> Feed(KeyLogic &logic, const std::string &bytes) {
  return logic.receive(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

// The text of the single send action, or "" when there is none.
std::string Reply(KeyLogic &logic, const std::string &bytes) {
  std::string text;
  // Joins the bytes of every send action in order, so a garbage line sent before a reply comes
  // back in the same string, which FaultSwitches relies on.
  for (const KeyAction &action : Feed(logic, bytes)) {
    if (action.kind == KeyAction::Kind::kSend) text += action.bytes;
  }
  return text;
}

std::string Hex(const std::vector<uint8_t> &bytes) {
  std::string text;
  char pair[3];
  for (uint8_t b : bytes) {
    // Upper-case digits, two per byte: {0x12, 0x19} gives "1219". The key refuses lower-case
    // digits.
    snprintf(pair, sizeof(pair), "%02X", b);
    text += pair;
  }
  return text;
}

std::vector<uint8_t> Image(uint16_t version, uint16_t type, size_t length = 32) {
  // Version and type are stored low byte first: version 0x1030 gives bytes 0x30, 0x10.
  std::vector<uint8_t> image = {0x12,
                                0x19,
                                'K',
                                'A',
                                'M',
                                ' ',
                                static_cast<uint8_t>(version),
                                static_cast<uint8_t>(version >> 8),
                                static_cast<uint8_t>(type),
                                static_cast<uint8_t>(type >> 8)};
  // Pads with 0xA5 up to length; a length below 10 cuts the header itself, so 9 loses the type's
  // high byte.
  image.resize(length, 0xA5);
  return image;
}

// The seed is fixed, so two keys built from this config issue the same challenge.
KeyConfig Config(uint16_t bootloader = 0x1020, int restartMs = 500) {
  KeyConfig config;
  config.bootloaderVersion = bootloader;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.hardwareType = 0x1F;
  config.restartMs = restartMs;
  config.challengeSeed = 11;
  return config;
}

TEST(SimKeyLogicTest, RepliesInTheKeysFormats) {
  KeyLogic logic(Config(), {});
  // Versions and type in hex: 0x1020, 0x102C and type 129 as "81".
  EXPECT_EQ(Reply(logic, "v\r"), "v 1020 102C 81\r");
  EXPECT_EQ(Reply(logic, "V\r"), "V 1F\r");
  EXPECT_EQ(Reply(logic, "M01\r"), "M O\r");
  EXPECT_EQ(Reply(logic, "M1\r"), "M E\r");
  EXPECT_EQ(Reply(logic, "Q0000\r"), "Q O\r");
  EXPECT_EQ(Reply(logic, "Q00\r"), "Q E\r");
  EXPECT_EQ(Reply(logic, "p" + Hex(Image(0x1030, 129)) + "\r"), "p E\r");  // not in the bootloader
  // Unanswered lines are still recorded by commands(), without their "\r"; "\n\r" is recorded as
  // "".
  EXPECT_EQ(Reply(logic, "x\r"), "");
  EXPECT_EQ(Reply(logic, "\n\r"), "");
  EXPECT_EQ(logic.commands(),
            (std::vector<std::string>{"v", "V", "M01", "M1", "Q0000", "Q00", "p" + Hex(Image(0x1030, 129)), "x", ""}));
}

TEST(SimKeyLogicTest, BootCommandRestartsIntoTheBootloaderAndAnswersHeldInputAfterwards) {
  struct Case {
    uint16_t bootloader;
    bool reenumerates;
  };
  // Bootloader versions 0x0020 and 0x8020 restart with reenumeration, 0x1020 without.
  for (Case c : {Case{0x0020, true}, Case{0x1020, false}, Case{0x8020, true}}) {
    KeyLogic logic(Config(c.bootloader), {});
    std::vector<KeyAction> actions = Feed(logic, "b\r");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].bytes, "b O\r");
    EXPECT_EQ(actions[1].kind, KeyAction::Kind::kRestart);
    EXPECT_EQ(actions[1].reenumerate, c.reenumerates) << std::hex << c.bootloader;
    EXPECT_EQ(actions[1].downMs, 500);
    // While restarting the key answers nothing; input is held until restartDone().
    EXPECT_TRUE(Feed(logic, "v\r").empty());
    char expected[32];
    // In the bootloader the reply ends in type 1, and %04X keeps leading zeros: 0x0020 gives
    // "0020".
    snprintf(expected, sizeof(expected), "v %04X 102C 1\r", c.bootloader);
    // A key that stays attached answers what reached it during the restart, from its new mode;
    // one that left the bus never got it.
    std::vector<KeyAction> held = logic.restartDone();
    if (c.reenumerates) {
      EXPECT_TRUE(held.empty());
    } else {
      ASSERT_EQ(held.size(), 1u);
      EXPECT_EQ(held[0].bytes, expected);
    }
    EXPECT_TRUE(logic.inBootloader());
    EXPECT_EQ(Reply(logic, "v\r"), expected);
  }
}

TEST(SimKeyLogicTest, FlashWriteChecksThePayload) {
  struct Case {
    const char *name;
    std::string payload;
    bool accepted;
  };
  const std::string good = Hex(Image(0x1030, 129));
  std::string lower = good;
  // Characters 12 and 13 encode byte 6, the version's low byte 0x30, so "30" becomes "a0".
  lower[12] = 'a';  // a lower-case digit
  std::vector<uint8_t> badSignature = Image(0x1030, 129);
  // Byte 5 is the space ending the "KAM " signature.
  badSignature[5] = '_';
  const Case cases[] = {
      {"good", good, true},
      {"odd digit count", good + "0", false},
      {"lower case", lower, false},
      {"too short", Hex(Image(0x1030, 129, 9)), false},
      {"largest", Hex(Image(0x1030, 129, 32768)), true},
      {"too long", Hex(Image(0x1030, 129, 32769)), false},
      {"bad signature", Hex(badSignature), false},
      {"other major", Hex(Image(0x2030, 129)), false},
      {"bootloader type", Hex(Image(0x1030, 1)), false},
      {"unknown type", Hex(Image(0x1030, 6)), false},
  };
  for (const Case &c : cases) {
    // A fresh key for each case, so flashWrites() counts only that case's write.
    KeyConfig config = Config();
    config.startInBootloader = true;
    KeyLogic logic(config, {});
    EXPECT_EQ(Reply(logic, "p" + c.payload + "\r"), c.accepted ? "p O\r" : "p E\r") << c.name;
    EXPECT_EQ(logic.flashWrites(), c.accepted ? 1 : 0) << c.name;
  }
}

TEST(SimKeyLogicTest, RebootRunsTheWrittenImage) {
  KeyConfig config = Config();
  config.startInBootloader = true;
  KeyLogic logic(config, {});
  ASSERT_EQ(Reply(logic, "p" + Hex(Image(0x9031, 3)) + "\r"), "p O\r");
  std::vector<KeyAction> actions = Feed(logic, "B\r");
  ASSERT_EQ(actions.size(), 2u);
  // Only after restartDone() does the key run the written image, reporting its version 0x9031 and
  // type 3.
  logic.restartDone();
  EXPECT_FALSE(logic.inBootloader());
  EXPECT_EQ(Reply(logic, "v\r"), "v 1020 9031 3\r");
  // Type 3 issues no challenges.
  EXPECT_EQ(Reply(logic, "[\r"), "[ ER\r");
}

TEST(SimKeyLogicTest, ChosenAnswersAreDroppedAndAFlashCanLeaveAnotherType) {
  KeyConfig config = Config();
  config.startInBootloader = true;
  // Overrides the type of any flashed image: the image says 129, the reply says 2.
  config.appTypeAfterFlash = 2;
  KeyFaults faults;
  // Drops the answer to the second "v" only; the first and third are answered.
  faults.dropNth['v'] = {2};
  KeyLogic logic(config, faults);
  EXPECT_EQ(Reply(logic, "v\r"), "v 1020 102C 1\r");
  EXPECT_TRUE(Feed(logic, "v\r").empty());
  EXPECT_EQ(Reply(logic, "v\r"), "v 1020 102C 1\r");
  ASSERT_EQ(Reply(logic, "p" + Hex(Image(0x1031, 129)) + "\r"), "p O\r");
  ASSERT_EQ(Feed(logic, "B\r").size(), 2u);
  logic.restartDone();
  EXPECT_EQ(Reply(logic, "v\r"), "v 1020 1031 2\r");
}

TEST(SimKeyLogicTest, ChallengeResponseIsJudged) {
  KeyLogic logic(Config(), {});
  std::string challenge = Reply(logic, "[\r");
  // "[ ", then 64 bytes as 128 hex digits, then "\r".
  ASSERT_EQ(challenge.size(), 2u + 128u + 1u);
  ASSERT_EQ(challenge.substr(0, 2), "[ ");
  keysim::ChallengeBlock block;
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(std::stoi(challenge.substr(2 + 2 * i, 2), nullptr, 16));
  keysim::ChallengeBlock response = keysim::ExpectedResponse(block);
  std::string right = "]" + Hex(std::vector<uint8_t>(response.begin(), response.end()));
  std::string wrong = right;
  // Changes one digit of the third response byte, choosing between '0' and '1' so it always
  // differs.
  wrong[5] = wrong[5] == '0' ? '1' : '0';

  EXPECT_EQ(Reply(logic, wrong + "\r"), "] E\r");
  EXPECT_EQ(Reply(logic, right + "\r"), "] E\r");  // the challenge was used up by the wrong one
  // A second challenge whose answer is never sent.
  Reply(logic, "[\r");
  EXPECT_EQ(logic.challengesIssued(), 2);
  EXPECT_EQ(logic.responseVerdicts(), (std::vector<bool>{false, false}));

  // The same seed gives the same challenges, so the right answer to a fresh key is accepted.
  KeyLogic twin(Config(), {});
  // Same seed, so the twin's first challenge equals the one answered above and "right" matches it.
  Reply(twin, "[\r");
  EXPECT_EQ(Reply(twin, right + "\r"), "] O\r");
  EXPECT_EQ(twin.responseVerdicts(), std::vector<bool>{true});
}

TEST(SimKeyLogicTest, OlderApplicationsRefuseChallenges) {
  KeyConfig config = Config();
  // One below the configured 0x102C, and this version refuses challenges.
  config.appVersion = 0x102B;
  KeyLogic logic(config, {});
  EXPECT_EQ(Reply(logic, "[\r"), "[ ER\r");
}

TEST(SimKeyLogicTest, FaultSwitches) {
  KeyFaults faults;
  // "V" gets no answer; each command listed in errorAnswer answers with an error.
  faults.noAnswer = "V";
  faults.errorAnswer = "M[";
  // garbageBefore comes as its own send action before each reply, while joinedLine is appended to
  // the reply.
  faults.garbageBefore = {"junk"};
  faults.joinedLine = "Q O\r";
  // The "v" reply is delayed 2500 ms, and splitReplies marks replies to be sent byte by byte.
  faults.lateReplyMs = {{'v', 2500}};
  faults.splitReplies = true;
  KeyLogic logic(Config(), faults);
  EXPECT_TRUE(Feed(logic, "V\r").empty());
  std::vector<KeyAction> actions = Feed(logic, "v\r");
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].bytes, "junk\r");
  EXPECT_EQ(actions[1].bytes, "v 1020 102C 81\rQ O\r");
  EXPECT_EQ(actions[1].delayMs, 2500);
  EXPECT_TRUE(actions[1].byteByByte);
  // M01 is valid, yet errorAnswer turns its reply into "M E".
  EXPECT_EQ(Reply(logic, "M01\r"), "junk\rM E\rQ O\r");
  EXPECT_EQ(Reply(logic, "[\r"), "junk\r[ ER\rQ O\r");

  KeyFaults never;
  never.neverEnterBootloader = true;
  // restartMs 0; the boot command is still acknowledged, but the key stays in its application.
  KeyLogic stubborn(Config(0x1020, 0), never);
  EXPECT_EQ(Reply(stubborn, "b\r"), "b O\r");
  EXPECT_FALSE(stubborn.inBootloader());

  KeyFaults vanish;
  vanish.vanishDuringFlash = true;
  KeyConfig config = Config();
  config.startInBootloader = true;
  KeyLogic leaving(config, vanish);
  // 4000 bytes give 8000 hex digits; the key vanishes instead of replying, and no write is
  // counted.
  actions = Feed(leaving, "p" + Hex(Image(0x1030, 129, 4000)) + "\r");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].kind, KeyAction::Kind::kVanish);
  EXPECT_EQ(leaving.flashWrites(), 0);
}

}  // namespace
