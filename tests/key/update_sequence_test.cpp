// The update sequence against a key that restarts in place (no re-enumeration, no pauses).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key/key_protocol.h"
#include "tests/key/support/sim_fixture.h"
#include "tests/key/support/update_cases.h"

using keytest::AttachedKey;
using keytest::ProgressEvent;
using keytest::SimKeyTest;

namespace {

// Builds the image as upper-case hex text, two digits per byte, so a byte 0x0A becomes "0A"; the
// three-char pair buffer holds both digits plus the terminator that snprintf always writes.
std::string ImageDigits() {
  std::string digits;
  char pair[3];
  for (uint32_t i = 0; i < FirmwareImageLength(); ++i) {
    snprintf(pair, sizeof(pair), "%02X", FirmwareImageData()[i]);
    digits += pair;
  }
  return digits;
}

// Runs preparation and the update on one connection without reopening it, then checks the progress
// events in order, the exact command bytes the key saw, the stored image and what the connection
// reports afterwards.
TEST_F(SimKeyTest, FullUpdateWithoutReopening) {
  startKey(AttachedKey());
  ASSERT_NE(open(), nullptr);
  // Preparation must succeed before the update is started on the same connection.
  ASSERT_EQ(KeyPrepareForUpdate(connection, 0), 0);
  ASSERT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength()), 0);

  // Pairs of code and text in their required order, so a reordered, missing, extra or reworded
  // event fails the comparison.
  const std::vector<std::pair<uint32_t, std::string>> expected = {
      {KEY_EVT_INFO, "Putting key in bootloader mode"},
      {KEY_EVT_INFO, "Waiting for key to reboot into bootloader"},
      {KEY_EVT_FLASH, "In bootloader - about to write to flash memory"},
      {KEY_EVT_FLASH, "In bootloader - waiting on response to flash write command"},
      {KEY_EVT_REBOOT_APP, "Rebooting to application firmware"},
      {KEY_EVT_CONFIRM, "Confirming the update"},
      {KEY_EVT_DONE, "Update complete"},
  };
  std::vector<std::pair<uint32_t, std::string>> got;
  // Each event is reduced to its code and text so it can be compared with the expected pairs.
  for (const ProgressEvent &event : progress.events()) got.emplace_back(event.code, event.text);
  EXPECT_EQ(got, expected);

  // 'p', two upper-case digits per image byte, CR: one line of 31722 bytes.
  std::string bytes = key->receivedBytes();
  // The length is 1 for 'p', plus 2 per image byte, plus 1 for CR; 31722 = 2 + 2 × 15860, so the
  // image has 15860 bytes.
  std::string flashLine = "p" + ImageDigits() + "\r";
  ASSERT_EQ(flashLine.size(), 31722u);
  // The whole run must appear contiguously: a CR ending an earlier command, then b, v, the flash
  // line, B, v and V, each closed by CR. Any extra command in between, or a change of order, fails
  // the search.
  EXPECT_NE(bytes.find("\rb\rv\r" + flashLine + "B\rv\rV\r"), std::string::npos);
  // The key must have stored exactly the image bytes, no more and no fewer.
  EXPECT_EQ(key->flashedImage(),
            std::vector<uint8_t>(FirmwareImageData(), FirmwareImageData() + FirmwareImageLength()));
  // These values match the type 129 and version 0x102E that the KeyCheckUpdated test below passes
  // in as the image's.
  EXPECT_EQ(KeyGetAppVersion(connection), 0x102E);
  EXPECT_EQ(KeyGetAppType(connection), 129);
  EXPECT_EQ(KeyGetBootloaderVersion(connection), 0x1020);
  EXPECT_EQ(KeyGetHardwareType(connection), 7u);
  EXPECT_EQ(key->responseVerdicts(), std::vector<bool>{true});
}

// A key that is already in its bootloader gets no 'b' command and raises no INFO progress text. It
// still receives two 'v' commands.
TEST_F(SimKeyTest, KeyAlreadyInItsBootloaderGetsNoBootCommand) {
  keysim::KeyConfig config = AttachedKey();
  config.startInBootloader = true;
  startKey(config);
  ASSERT_NE(open(), nullptr);
  ASSERT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength()), 0);
  EXPECT_EQ(count('b'), 0);
  EXPECT_EQ(count('v'), 2);
  EXPECT_TRUE(progress.texts(KEY_EVT_INFO).empty());
}

// One row for UpdateFailureTest::run. An empty image means the bundled firmware image, result is
// the expected return of KeyUpdateFirmware, and letters holds the first letter of each command in
// the order received.
struct FailureCase {
  const char *name;
  keysim::KeyConfig config;
  keysim::KeyFaults faults;
  std::vector<uint8_t> image;
  std::string text;  // the KEY_EVT_ERROR text
  int result;
  std::string letters;  // first letters of the commands the key received
};

class UpdateFailureTest : public SimKeyTest {
 protected:
  // Starts the key with the row's config and faults and runs one update. It requires exactly one
  // ERROR event carrying the row's text and the exact command letter sequence. SCOPED_TRACE tags
  // every failure with the row's name.
  void run(const FailureCase &c) {
    SCOPED_TRACE(c.name);
    startKey(c.config, c.faults);
    ASSERT_NE(open(), nullptr);
    const uint8_t *image = c.image.empty() ? FirmwareImageData() : c.image.data();
    uint32_t length = c.image.empty() ? FirmwareImageLength() : static_cast<uint32_t>(c.image.size());
    EXPECT_EQ(KeyUpdateFirmware(connection, image, length), c.result);
    std::vector<std::string> errors = progress.texts(KEY_EVT_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.text);
    std::string letters;
    // Only the first character of each command is kept, so "vbvp" means four commands starting
    // with v, b, v and p, whatever their arguments.
    for (const std::string &command : key->commands()) letters += command.substr(0, 1);
    EXPECT_EQ(letters, c.letters);
  }
};

// Returns AttachedKey's config with only the bootloader version and the starting mode replaced.
keysim::KeyConfig BootloaderMajor(uint16_t bootloader, bool inBootloader) {
  keysim::KeyConfig config = AttachedKey();
  config.bootloaderVersion = bootloader;
  config.startInBootloader = inBootloader;
  return config;
}

// With bootloader 0x0020, image version 0x102E is refused after the single 'v' query, before any
// 'b' or flash write.
TEST_F(UpdateFailureTest, ImageForAnotherBootloaderIsRefusedBeforeAnyWrite) {
  run({"application running",
       BootloaderMajor(0x0020, false),
       {},
       {},
       "Cannot load firmware image with version 0x102E on bootloader 0x0020",
       -1,
       "v"});
}

// The same refusal happens when the key already runs bootloader 0x2FFF: only 'v' is sent.
TEST_F(UpdateFailureTest, ImageForAnotherBootloaderIsRefusedInTheBootloaderToo) {
  run({"bootloader running",
       BootloaderMajor(0x2FFF, true),
       {},
       {},
       "Cannot load firmware image with version 0x102E on bootloader 0x2FFF",
       -1,
       "v"});
}

// Type 1 is the type that KeyCheckUpdated below reads as "still in its bootloader"; an image of
// that type is refused after 'v'.
TEST_F(UpdateFailureTest, ImageOfTheBootloaderTypeIsRefused) {
  run({"type 1",
       AttachedKey(),
       {},
       keytest::TestImage(0x102E, 1),
       "Cannot load firmware image with application type 0x0001",
       -1,
       "v"});
}

TEST_F(UpdateFailureTest, ImageOfUnknownTypeIsRefused) {
  run({"type 0",
       AttachedKey(),
       {},
       keytest::TestImage(0x1030, 0),
       "Cannot load firmware image with application type 0x0000",
       -1,
       "v"});
}

// The v-then-b pair is sent four times before the update gives up, so entering the bootloader is
// attempted four times.
TEST_F(UpdateFailureTest, KeyThatNeverEntersItsBootloader) {
  run({"never",
       AttachedKey(),
       keytest::Faults([](keysim::KeyFaults &f) { f.neverEnterBootloader = true; }),
       {},
       "Unable to transition to bootloader",
       -1,
       "vbvbvbvb"});
}

// The key answers the flash write with an error, so the sequence stops at "vbvp" and no 'B'
// follows.
TEST_F(UpdateFailureTest, FlashWriteRefused) {
  run({"p E",
       AttachedKey(),
       keytest::Faults([](keysim::KeyFaults &f) { f.errorAnswer = "p"; }),
       {},
       "Key didn't accept flash write command",
       -1,
       "vbvp"});
}

TEST_F(UpdateFailureTest, ImageTheKeyFindsBadIsRefusedByTheKey) {
  // The key's own check of the payload: a header without its signature.
  std::vector<uint8_t> image = keytest::TestImage(0x1030, 129);
  // Changing byte 2 is enough for the key to reject the payload. The host reports it with the same
  // text as a refused write.
  image[2] = 'X';
  run({"bad header", AttachedKey(), {}, image, "Key didn't accept flash write command", -1, "vbvp"});
}

// A key that accepted the image and its restart, and then answers without running it.
TEST_F(UpdateFailureTest, KeyBackInItsBootloaderAfterTheRestartIsNotUpdated) {
  // The commands run as far as 'B' and a following 'v', but no 'V'. The result is
  // KEY_ERR_NOT_UPDATED rather than -1, and no DONE event is raised.
  run({"bootloader again",
       AttachedKey(),
       keytest::Faults([](keysim::KeyFaults &f) { f.bootloaderAfterReboot = true; }),
       {},
       "Key is still in its bootloader after the update",
       KEY_ERR_NOT_UPDATED,
       "vbvpBv"});
  EXPECT_TRUE(progress.texts(KEY_EVT_DONE).empty());
}

TEST_F(UpdateFailureTest, KeyBackWithItsOldVersionIsNotUpdated) {
  // The key comes back reporting its earlier version; the error text names both the version
  // running and the expected one.
  run({"old version",
       AttachedKey(),
       keytest::Faults([](keysim::KeyFaults &f) { f.keepOldVersion = true; }),
       {},
       "Key runs version 1.44 after the update, not 1.46",
       KEY_ERR_NOT_UPDATED,
       "vbvpBv"});
  EXPECT_TRUE(progress.texts(KEY_EVT_DONE).empty());
}

// A sniffer build reports another application type than its image's on purpose.
TEST_F(SimKeyTest, KeyBackWithAnotherApplicationTypeIsUpdated) {
  // The key reports type 2 after flashing, yet the update still succeeds with no error, and the
  // connection reports type 2.
  keysim::KeyConfig config = AttachedKey();
  config.appTypeAfterFlash = 2;
  startKey(config);
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength()), 0);
  EXPECT_TRUE(progress.texts(KEY_EVT_ERROR).empty());
  EXPECT_EQ(progress.texts(KEY_EVT_DONE), std::vector<std::string>{"Update complete"});
  EXPECT_EQ(KeyGetAppType(connection), 2);
}

// What a key that answers after its update runs, against the image it was given (type 129,
// version 1.46).
TEST(KeyCheckUpdated, NamesWhatTheKeyRunsWhenItIsNotTheImage) {
  struct Case {
    int32_t appType;
    int32_t appVersion;
    int result;
    const char *reason;
  };
  const Case cases[] = {
      {129, 0x102E, 0, ""},
      {1, 0x102E, KEY_ERR_NOT_UPDATED, "Key is still in its bootloader after the update"},
      {129, 0x102C, KEY_ERR_NOT_UPDATED, "Key runs version 1.44 after the update, not 1.46"},
      {129, 0x902E, KEY_ERR_NOT_UPDATED, "Key runs version 1.46eng after the update, not 1.46"},
      {129, 0x3001, KEY_ERR_NOT_UPDATED, "Key runs version 3.1 after the update, not 1.46"},
      {2, 0x1001, 0, ""},     // another type: the sniffer's type change
      {0, 0, 0, ""},          // a version reply without fields says nothing either way
      {129, 0x1102E, 0, ""},  // a version word has 16 bits
  };
  // The buffer is prefilled with "untouched", so a row expecting "" proves that success writes an
  // empty string rather than leaving the buffer alone. In the last row only the low 16 bits count:
  // 0x1102E & 0xFFFF = 0x102E, which matches.
  for (const Case &c : cases) {
    char reason[128] = "untouched";
    EXPECT_EQ(KeyCheckUpdated(c.appType, c.appVersion, 129, 0x102E, reason, sizeof reason), c.result)
        << c.appType << " " << c.appVersion;
    EXPECT_STREQ(reason, c.reason);
  }
  // A 10-byte buffer truncates the reason to nine characters plus the terminator, "Key is st", and
  // the result is still KEY_ERR_NOT_UPDATED. A null buffer gives KEY_ERR_NO_OUTPUT even with a
  // nonzero size.
  char small[10];
  EXPECT_EQ(KeyCheckUpdated(1, 0, 129, 0x102E, small, sizeof small), KEY_ERR_NOT_UPDATED);
  EXPECT_STREQ(small, "Key is st");
  EXPECT_EQ(KeyCheckUpdated(1, 0, 129, 0x102E, nullptr, 10), KEY_ERR_NO_OUTPUT);
}

// Unplugging after open makes the first version query fail to send. The result is negative with
// that single error text.
TEST_F(SimKeyTest, KeyGoneBeforeTheFirstQueryIsASendFailure) {
  startKey(AttachedKey());
  ASSERT_NE(open(), nullptr);
  key->unplug();
  int result = KeyUpdateFirmware(connection, FirmwareImageData(), FirmwareImageLength());
  EXPECT_LT(result, 0);
  EXPECT_EQ(progress.texts(KEY_EVT_ERROR),
            std::vector<std::string>{"Unable to send request to get firmware ver. from key before update"});
}

// A null image and an image cut to 9 bytes both return -1 with the internal-error text. No command
// reaches the key, so these checks come before any I/O.
TEST_F(SimKeyTest, MissingOrTruncatedImageIsAnInternalError) {
  startKey(AttachedKey());
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(KeyUpdateFirmware(connection, nullptr, 100), -1);
  EXPECT_EQ(KeyUpdateFirmware(connection, FirmwareImageData(), 9), -1);
  EXPECT_EQ(progress.texts(KEY_EVT_ERROR), std::vector<std::string>(2, "Failed due to internal error"));
  EXPECT_TRUE(key->commands().empty());
}

}  // namespace
