// Update paths that wait whole seconds by design: re-enumeration, reply time-outs, the flash
// reply wait and the port reopen attempts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "key/key_protocol.h"
#include "key/update_test_seams.h"
#include "tests/key/support/sim_fixture.h"
#include "tests/key/support/update_cases.h"

using keytest::AttachedKey;
using keytest::Faults;
using keytest::ProgressEvent;
using keytest::SimKeyTest;

namespace {

// A key whose bootloader has major number 0: it leaves the bus and comes back on each restart.
keysim::KeyConfig ReenumeratingKey() {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x0020;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.hardwareType = 0x9;
  config.restartMs = 1200;
  config.challengeSeed = 3;
  return config;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(SimKeyTest, FullUpdateFollowingTheKeyThroughReenumeration) {
  startKey(ReenumeratingKey());
  ASSERT_NE(open(), nullptr);
  int majorZero = KeyIsBootloaderMajorZero(connection);
  ASSERT_EQ(majorZero, 1);
  uint32_t options = majorZero != 0 ? KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM : 0;
  ASSERT_EQ(KeyPrepareForUpdate(connection, options), 0);
  std::vector<uint8_t> image = keytest::TestImage(0x002E, 129, 4000);
  ASSERT_EQ(KeyUpdateFirmware(connection, image.data(), static_cast<uint32_t>(image.size())), 0);

  std::vector<std::string> texts;
  for (const ProgressEvent &event : progress.events()) texts.push_back(event.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Putting key in bootloader mode", "Waiting for key to reboot into bootloader",
                       "In bootloader - about to write to flash memory",
                       "In bootloader - waiting on response to flash write command",
                       "Rebooting to application firmware", "Confirming the update", "Update complete"}));
  EXPECT_EQ(key->restarts(), 2);
  EXPECT_EQ(key->flashedImage(), image);
  EXPECT_EQ(key->responseVerdicts(), std::vector<bool>{true});
  EXPECT_EQ(KeyGetAppVersion(connection), 0x002E);
  EXPECT_EQ(KeyGetHardwareType(connection), 9u);
  EXPECT_EQ(comPort, keytest::FindKeyPort());
  // The key's own account: each restart left the bus after its reply had been read.
  std::vector<std::string> steps;
  for (const std::string &line : key->history()) steps.push_back(line.substr(line.find(' ') + 1));
  std::vector<std::string> restarts;
  for (size_t i = 1; i + 1 < steps.size(); ++i) {
    if (steps[i].rfind("hung up", 0) == 0) restarts.push_back(steps[i - 1] + " / " + steps[i] + " / " + steps[i + 1]);
  }
  EXPECT_EQ(restarts, (std::vector<std::string>{"sends b O| / hung up, 0 bytes unread / back on the bus",
                                                "sends B O| / hung up, 0 bytes unread / back on the bus"}));
}

TEST_F(SimKeyTest, LateVersionReplyLeavesItsBitForTheNextWait) {
  startKey(AttachedKey());
  key->setFaults(Faults([](keysim::KeyFaults &f) {
    f.lateUntilNext = "v";
    f.onlyNth['v'] = {1};
  }));
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyQueryVersion(connection), -2);
  EXPECT_EQ(InterlockedOr(&connection->replyFlags, 0) & REPLY_VERSION, 0);
  // The held reply goes out when the key sees its next line, an empty one it does not answer.
  ASSERT_EQ(KeySend(connection->port, "\r", 1), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((InterlockedOr(&connection->replyFlags, 0) & REPLY_VERSION) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(InterlockedOr(&connection->replyFlags, 0) & REPLY_VERSION, REPLY_VERSION);
}

TEST_F(SimKeyTest, ReenumerationWaitWithoutPollingTakesTheWholeBudget) {
  startKey(AttachedKey());
  ASSERT_NE(open(), nullptr);
  connection->options = KEY_OPT_REOPEN;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForReenumeration(connection), 0);
  EXPECT_GE(SecondsSince(start), 12.0);
}

struct SlowFailure {
  keysim::KeyConfig config;
  keysim::KeyFaults faults;
  uint32_t options;
  std::vector<uint8_t> image;
  std::vector<std::string> errors;    // KEY_EVT_ERROR texts, in order
  std::vector<std::string> cautions;  // KEY_EVT_INFO texts that begin with "Caution"
  std::string letters;
};

class SlowUpdateFailureTest : public SimKeyTest {
 protected:
  void run(const SlowFailure &c) {
    startKey(c.config, c.faults);
    ASSERT_NE(open(), nullptr);
    const uint8_t *image = c.image.empty() ? FirmwareImageData() : c.image.data();
    uint32_t length = c.image.empty() ? FirmwareImageLength() : static_cast<uint32_t>(c.image.size());
    connection->options = c.options;
    EXPECT_EQ(KeyUpdateFirmware(connection, image, length), -1);
    EXPECT_EQ(progress.texts(KEY_EVT_ERROR), c.errors);
    std::vector<std::string> cautions;
    for (const std::string &text : progress.texts(KEY_EVT_INFO)) {
      if (text.rfind("Caution", 0) == 0) cautions.push_back(text);
    }
    EXPECT_EQ(cautions, c.cautions);
    if (!c.letters.empty()) {
      std::string letters;
      for (const std::string &command : key->commands()) letters += command.substr(0, 1);
      EXPECT_EQ(letters, c.letters);
    }
  }
};

keysim::KeyConfig InBootloader(keysim::KeyConfig config) {
  config.startInBootloader = true;
  return config;
}

TEST_F(SlowUpdateFailureTest, NoAnswerToBootToBootloader) {
  run({AttachedKey(),
       Faults([](keysim::KeyFaults &f) { f.noAnswer = "b"; }),
       0,
       {},
       {"Didn't get response from 'boot to bootloader' cmd from key"},
       {},
       "vb"});
}

TEST_F(SlowUpdateFailureTest, ErrorAnswerToBootToBootloaderIsNoAnswer) {
  run({AttachedKey(),
       Faults([](keysim::KeyFaults &f) { f.errorAnswer = "b"; }),
       0,
       {},
       {"Didn't get response from 'boot to bootloader' cmd from key"},
       {},
       "vb"});
}

TEST_F(SlowUpdateFailureTest, NoAnswerToVersionQueriesUsesUpAllTries) {
  run({AttachedKey(),
       Faults([](keysim::KeyFaults &f) { f.noAnswer = "v"; }),
       0,
       {},
       {"Unable to transition to bootloader"},
       {},
       "vvvv"});
}

TEST_F(SlowUpdateFailureTest, ARestartLongerThanTheAnswerTimeUsesUpTries) {
  // Without reopening, a query that falls into a restart longer than the 2000 ms answer time
  // times out and uses up a try. The restart ends halfway between the first and the second
  // wait's end, a second from each, and the key then answers both queries it kept. The second
  // answer follows the first at once: read before the flash write's wait begins it is left
  // over; read inside it, it is a line of another command and the write gets no reply. Which
  // comes first is the threads' timing; either way the run fails, never ends in a success.
  startKey(AttachedKey(3000));
  ASSERT_NE(open(), nullptr);
  connection->options = 0;
  EXPECT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength()), -1);
  std::string letters;
  for (const std::string &command : key->commands()) letters += command.substr(0, 1);
  if (letters == "vbvvp") {
    EXPECT_EQ(progress.texts(KEY_EVT_ERROR), std::vector<std::string>{"Key didn't respond to flash write command"});
  } else {
    // After the reboot to the application the confirming query times out the same way.
    EXPECT_EQ(letters, "vbvvpBv");
    EXPECT_EQ(progress.texts(KEY_EVT_ERROR),
              std::vector<std::string>{"Key didn't respond to version request after update and reboot"});
  }
}

TEST_F(SlowUpdateFailureTest, NoAnswerToRebootToApplication) {
  run({InBootloader(AttachedKey()),
       Faults([](keysim::KeyFaults &f) { f.noAnswer = "B"; }),
       0,
       {},
       {"Key didn't respond to reboot command after update"},
       {},
       "vpB"});
}

TEST_F(SlowUpdateFailureTest, NoAnswerToHardwareQuery) {
  run({InBootloader(AttachedKey()),
       Faults([](keysim::KeyFaults &f) { f.noAnswer = "V"; }),
       0,
       {},
       {"Key didn't respond to hardware capabilities request after update and reboot"},
       {},
       "vpBvV"});
}

TEST_F(SlowUpdateFailureTest, KeyThatStaysAwayAfterEnteringItsBootloader) {
  KeySetTimeDivisor(4);  // the 13 s budget and 20 reopen attempts, in a quarter
  run({ReenumeratingKey(),
       Faults([](keysim::KeyFaults &f) { f.stayAwayAfter = "b"; }),
       KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM,
       keytest::TestImage(0x002E, 129),
       {"Unable to re-open serial port after key rebooted to bootloader"},
       {"Caution - Key failed to re-enumerate while rebooting to bootloader"},
       "vb"});
}

TEST_F(SlowUpdateFailureTest, KeyThatStaysAwayAfterRebootingToTheApplication) {
  KeySetTimeDivisor(4);
  run({ReenumeratingKey(),
       Faults([](keysim::KeyFaults &f) { f.stayAwayAfter = "B"; }),
       KEY_OPT_REOPEN | KEY_OPT_POLL_REENUM,
       keytest::TestImage(0x002E, 129),
       {"Unable to re-open serial port after key rebooted to application"},
       {"Caution - Key failed to re-enumerate while rebooting to app"},
       "vbvpB"});
}

TEST_F(SimKeyTest, KeyVanishingDuringTheFlashWrite) {
  KeySetTimeDivisor(4);  // the 40 s flash reply wait, in 10 s
  startKey(InBootloader(AttachedKey()), Faults([](keysim::KeyFaults &f) { f.vanishDuringFlash = true; }));
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength()), -1);
  std::vector<std::string> errors = progress.texts(KEY_EVT_ERROR);
  ASSERT_FALSE(errors.empty());
  // Whether a write notices the hang-up depends on how much the pseudo-terminal had buffered
  // when the key vanished; the missing reply is reported in any case.
  EXPECT_EQ(errors.back(), "Key didn't respond to flash write command");
  for (size_t i = 0; i + 1 < errors.size(); ++i) {
    EXPECT_TRUE(errors[i] == "Unable to send data cmd body to key" ||
                errors[i] == "Unable to send data cmd trailer key")
        << errors[i];
  }
  EXPECT_EQ(key->flashWrites(), 0);
}

}  // namespace
