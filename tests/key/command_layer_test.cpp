// The command layer against a simulated key: exact bytes on the wire, result codes, the
// challenge exchange and the preparation for an update.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "key/key_protocol.h"
#include "tests/key/support/sim_fixture.h"

using keytest::SimKeyTest;

namespace {

// A key the command layer challenges: application version 0x102C of type 129, where 0x102B, type
// 128 or 0x2000 of type 2 get no challenge; the challengeSeed of 42 is cleared by the
// several-challenges test.
keysim::KeyConfig ChallengingKey() {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.hardwareType = 0x5;
  config.challengeSeed = 42;
  return config;
}

// Also true for an empty string.
bool IsUpperHexDigits(const std::string &text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Each command goes out ending in '\r'; the bootloader, app version and type getters add nothing
// to the wire after the one "v" query, while KeyIsBootloaderMajorZero sends a fresh "v".
TEST_F(SimKeyTest, QueryIdleAndChallengeRequestBytesOnTheWire) {
  startKey(ChallengingKey());
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyQueryVersion(connection), 0);
  EXPECT_EQ(KeyGetBootloaderVersion(connection), 0x1020);
  EXPECT_EQ(KeyGetAppVersion(connection), 0x102C);
  EXPECT_EQ(KeyGetAppType(connection), 129);
  EXPECT_EQ(KeySetIdle(connection), 0);
  EXPECT_EQ(KeyRequestChallenge(connection), 0);
  EXPECT_EQ(KeyIsBootloaderMajorZero(connection), 0);
  EXPECT_EQ(key->receivedBytes(), std::string("v\rM01\rQ0000\r[\rv\r"));
  EXPECT_TRUE(progress.events().empty());
}

TEST_F(SimKeyTest, PreparationAnswersTheChallengeWithA130ByteLine) {
  startKey(ChallengingKey());
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyPrepareForUpdate(connection, KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM), 0);
  // The key is waited on until quiet before its received bytes are read; they must be "v\r", "[\r"
  // and the 130-byte response line, 134 in all.
  ASSERT_TRUE(key->waitUntilQuiet(2000));
  std::string bytes = key->receivedBytes();
  ASSERT_EQ(bytes.size(), 2u + 2u + 130u) << bytes;
  EXPECT_EQ(bytes.substr(0, 4), "v\r[\r");
  std::string response = bytes.substr(4);
  EXPECT_EQ(response.front(), ']');
  EXPECT_EQ(response.back(), '\r');
  EXPECT_TRUE(IsUpperHexDigits(response.substr(1, 128)));
  // The key checks the response with its own computation; options 6 never set the radio idle.
  EXPECT_EQ(key->responseVerdicts(), std::vector<bool>{true});
  EXPECT_EQ(count('M') + count('Q'), 0);
  EXPECT_EQ(connection->options, uint32_t{KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM});
}

TEST_F(SimKeyTest, SeveralChallengesAreAllAnsweredCorrectly) {
  keysim::KeyConfig config = ChallengingKey();
  config.challengeSeed.reset();
  startKey(config);
  ASSERT_NE(open(), nullptr);
  // With the seed cleared, each of five preparations must still give a response the key accepts.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(KeyPrepareForUpdate(connection, 0), 0);
  EXPECT_EQ(key->responseVerdicts(), std::vector<bool>(5, true));
}

TEST_F(SimKeyTest, PreparationWithIdleSendsMThenQ) {
  startKey(ChallengingKey());
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyPrepareForUpdate(connection, KEY_OPT_SET_IDLE), 0);
  std::vector<std::string> commands = key->commands();
  // Idle comes last: M01 and Q0000 are the fourth and fifth of five commands.
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3], "M01");
  EXPECT_EQ(commands[4], "Q0000");
}

TEST_F(SimKeyTest, NoChallengeForOlderOrOtherApplications) {
  struct Case {
    uint16_t appVersion, appType;
  };
  // Each case differs from ChallengingKey only in version or type; the key then sees just the "v"
  // query, yet preparation still returns 0.
  for (Case c : {Case{0x102B, 129}, Case{0x102C, 128}, Case{0x2000, 2}}) {
    keysim::KeyConfig config = ChallengingKey();
    config.appVersion = c.appVersion;
    config.appType = c.appType;
    startKey(config);
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(KeyPrepareForUpdate(connection, KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM), 0);
    // The connection is nulled after KeyClose and the key reset, so the next case starts with a
    // fresh key and connection.
    EXPECT_EQ(KeyClose(connection), 0);
    connection = nullptr;
    EXPECT_EQ(key->receivedBytes(), "v\r") << std::hex << c.appVersion << " " << c.appType;
    key.reset();
  }
}

TEST_F(SimKeyTest, CloseSendsAChallengeRequestToKeysThatIssueThem) {
  startKey(ChallengingKey());
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(KeyQueryVersion(connection), 0);
  EXPECT_EQ(KeyClose(connection), 0);
  connection = nullptr;
  // Closing after a query sends "[" to this key but no response, so no verdict is recorded.
  EXPECT_EQ(key->receivedBytes(), "v\r[\r");
  EXPECT_TRUE(key->responseVerdicts().empty());
}

TEST_F(SimKeyTest, RefusalsAndMissingChallenges) {
  keysim::KeyConfig config = ChallengingKey();
  startKey(config);
  ASSERT_NE(open(), nullptr);
  // No challenge outstanding: the key refuses the response.
  EXPECT_EQ(KeySendChallengeResponse(connection), -101);
  // errorAnswer lists the commands the key refuses, here '[', 'M' and 'Q'; the refused M01 ends
  // KeySetIdle before any Q0000 is sent.
  key->setFaults(keytest::Faults([](keysim::KeyFaults &f) { f.errorAnswer = "[MQ"; }));
  // A refused request sets no bit at all.
  EXPECT_EQ(KeyRequestChallenge(connection), -103);
  EXPECT_EQ(KeySetIdle(connection), -1);
  // The request's wait also looks at a pending refusal of a response.
  key->setFaults(keytest::Faults([](keysim::KeyFaults &f) { f.replaceReply = {{'[', "] E"}}; }));
  // replaceReply answers '[' with "] E", which KeyRequestChallenge reports as -101, the code of a
  // refused response.
  EXPECT_EQ(KeyRequestChallenge(connection), -101);
  // With only Q refused, M01 is accepted and Q0000 sent, and the refusal still gives -1.
  key->setFaults(keytest::Faults([](keysim::KeyFaults &f) { f.errorAnswer = "Q"; }));
  EXPECT_EQ(KeySetIdle(connection), -1);
  std::vector<std::string> commands = key->commands();
  ASSERT_EQ(commands.size(), 6u);
  // The response command is ']' and 128 hex digits; it is cut to its first character before the
  // whole list is compared.
  EXPECT_EQ(commands[0].size(), 129u);
  commands[0].resize(1);
  EXPECT_EQ(commands, (std::vector<std::string>{"]", "[", "M01", "[", "M01", "Q0000"}));
}

TEST_F(SimKeyTest, AWakeUpByAnotherReplyEndsTheWaitWithoutSuccess) {
  startKey(ChallengingKey());
  ASSERT_NE(open(), nullptr);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(KeySend(connection->port, "v\r", 2), 0);
  // The version reply wakes the wait for 'p', which returns -2; the 10-second bound checks it did
  // not run to its 30000 ms limit.
  EXPECT_EQ(KeyWaitReply(connection, 'p', 30000), -2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // InterlockedOr with 0 reads the flags atomically without changing them: the version bit is set,
  // the flash bit is not.
  EXPECT_EQ(InterlockedOr(&connection->replyFlags, 0) & REPLY_VERSION, REPLY_VERSION);
  EXPECT_EQ(InterlockedOr(&connection->replyFlags, 0) & REPLY_FLASH_OK, 0);
  // Replies meant for other commands never count as this command's success.
  key->setFaults(keytest::Faults([](keysim::KeyFaults &f) { f.replaceReply = {{'M', "Q O"}}; }));
  // A reply led by the other command's letter gives -2 for M and -103 for '[', never success.
  EXPECT_EQ(KeySetIdle(connection), -2);
  key->setFaults(keytest::Faults([](keysim::KeyFaults &f) { f.replaceReply = {{'[', "] O"}}; }));
  EXPECT_EQ(KeyRequestChallenge(connection), -103);
}

TEST_F(SimKeyTest, RepliesSurviveSplittingGarbageAndJoinedLines) {
  struct Case {
    const char *name;
    keysim::KeyFaults faults;
  };
  const Case cases[] = {
      {"split", keytest::Faults([](keysim::KeyFaults &f) { f.splitReplies = true; })},
      {"garbage", keytest::Faults([](keysim::KeyFaults &f) {
         // The garbage case puts an empty string, text, control and high bytes and a 400-character
         // run before replies; the joined cases use a whole line and one lacking its carriage
         // return.
         f.garbageBefore = {"", "hello", "\x01\x02\xff", std::string(400, 'x')};
       })},
      {"joined", keytest::Faults([](keysim::KeyFaults &f) { f.joinedLine = "V 7\r"; })},
      {"joined partial", keytest::Faults([](keysim::KeyFaults &f) { f.joinedLine = "v 99"; })},
  };
  // A fresh key per case: a joined line may still be in flight when the next query starts.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    startKey(ChallengingKey(), c.faults);
    ASSERT_NE(open(), nullptr);
    // Under each fault the query must still succeed and give the configured app version 0x102C.
    EXPECT_EQ(KeyQueryVersion(connection), 0);
    EXPECT_EQ(KeyGetAppVersion(connection), 0x102C);
    EXPECT_EQ(KeyClose(connection), 0);
    connection = nullptr;
    key.reset();
  }
}

TEST_F(SimKeyTest, BootloaderMajorZero) {
  keysim::KeyConfig config = ChallengingKey();
  config.bootloaderVersion = 0x8FFF;  // engineering build, major 0
  startKey(config);
  ASSERT_NE(open(), nullptr);
  // Returns 1 for major 0 here, against 0 for ChallengingKey's 0x1020 in the wire test.
  EXPECT_EQ(KeyIsBootloaderMajorZero(connection), 1);
}

TEST_F(SimKeyTest, OpenFailureIsReported) {
  // Without startKey, KeyOpen on port 250 returns null and reports exactly one error event with
  // that text.
  KeyConnection *none = KeyOpen(250, keytest::ProgressRecorder::Callback, progress.userValue());
  EXPECT_EQ(none, nullptr);
  ASSERT_EQ(progress.events().size(), 1u);
  EXPECT_EQ(progress.events()[0].code, KEY_EVT_ERROR);
  EXPECT_EQ(progress.events()[0].text, "Unable to open serial port");
}

TEST(KeyConnectionTest, MissingConnectionOrPort) {
  // Null connections give -1 from most commands, -50 from the two challenge calls, and 0 from the
  // getters.
  EXPECT_EQ(KeyClose(nullptr), -1);
  EXPECT_EQ(KeyQueryVersion(nullptr), -1);
  EXPECT_EQ(KeyIsBootloaderMajorZero(nullptr), -1);
  EXPECT_EQ(KeySetIdle(nullptr), -1);
  EXPECT_EQ(KeyRequestChallenge(nullptr), -50);
  EXPECT_EQ(KeySendChallengeResponse(nullptr), -50);
  EXPECT_EQ(KeyPrepareForUpdate(nullptr, 0), -1);
  EXPECT_EQ(KeyUpdateFirmware(nullptr, FirmwareImageData(), FirmwareImageLength()), -1);
  EXPECT_EQ(KeyGetAppVersion(nullptr), 0);
  EXPECT_EQ(KeyGetHardwareType(nullptr), 0u);
  EXPECT_EQ(KeySend(nullptr, "v\r", 2), -98);
  // A port handle of 0 or -1 counts as closed, -99, apart from a null port's -98; KeyPortDispatch
  // returns 1 for a zero context and for a closed port.
  KeyPort closed{};
  closed.portHandle = 0;
  EXPECT_EQ(KeySend(&closed, "v\r", 2), -99);
  closed.portHandle = -1;
  EXPECT_EQ(KeySend(&closed, "v\r", 2), -99);
  EXPECT_EQ(KeyPortDispatch("v\r", 2, 0), 1);
  EXPECT_EQ(KeyPortDispatch("v\r", 2, reinterpret_cast<uintptr_t>(&closed)), 1);
}

TEST(KeyConnectionTest, PreparationWithoutAPortIsAnInternalError) {
  keytest::ProgressRecorder progress;
  KeyConnection connection{};
  connection.progressCallback = keytest::ProgressRecorder::Callback;
  connection.userValue = progress.userValue();
  // A connection without a port fails preparation with -1 and reports the internal-error text
  // through its callback.
  EXPECT_EQ(KeyPrepareForUpdate(&connection, 0), -1);
  EXPECT_TRUE(progress.has(KEY_EVT_ERROR, "Failed due to internal error"));
}

}  // namespace
