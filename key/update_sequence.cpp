/*
 * Drives one key from its running application into its bootloader, through a single flash write
 * and back, then checks that it runs the written image. KeyUpdateFirmware calls four phases in
 * fixed order and stops at the first nonzero result. Each command takes the same steps: reset the
 * connection's reply event, send the line on connection->port, then wait for the reply to that
 * command letter, whose values end up in the connection's version fields and replyFlags. With
 * KEY_OPT_REOPEN a restart closes the port, waits for the key to re-enumerate and opens the same
 * port number again.
 */
#include "key/update_sequence.h"
#include "language/catalogue.h"

#include <cstdio>
#include <cstdlib>

#include "key/key_commands.h"
#include "key/key_connection.h"
#include "key/key_exchange.h"
#include "key/key_log.h"
#include "key/key_receiver.h"
#include "key/reenumeration.h"
#include "key/sleep_ms.h"
#include "key/update_check.h"
#include "key/update_time.h"
#include "key/versions.h"
#include "win32/kernel.h"

namespace {

// Version queries made before giving up. A pass that has to send the 'b' restart needs a further
// pass to see the key in its bootloader.
const int kBootloaderTries = 4;
// Together with kReopenPauseMs this gives about 20 × 750 ms = 15 s of reopening before the port is
// given up.
const int kReopenAttempts = 20;
const uint32_t kReopenPauseMs = 750;
const uint32_t kPauseBeforeCloseMs = 500;
const uint32_t kPauseAfterBootloaderMs = 3200;
const uint32_t kImageHeaderLength = 10;

// Bits 12 to 14 of a version word: both 0x1046 and 0x902E give 1, because bit 15 is the
// engineering flag and is not counted.
uint32_t Major(uint32_t version) { return (version >> 12) & 0x7; }

// The pointer is cleared so the connection holds no closed port while the key restarts; ReopenPort
// fills it again.
void ClosePortForRestart(KeyConnection *connection) {
  KeyPortClose(connection->port);
  connection->port = nullptr;
}

bool ReopenPort(KeyConnection *connection) {
  for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
    // Each attempt passes KeyReceive and the connection again. A failed attempt sleeps before the
    // next one, and the last one sleeps too.
    connection->port = KeyPortOpen(connection->portNumber, KeyReceive, connection);
    if (connection->port) return true;
    SleepMs(KeyScaledMs(kReopenPauseMs));
  }
  return false;
}

// Build, reset, write, wait for one of the short commands of the update.
struct CommandTexts {
  const char *buildFailed;
  const char *sendFailed;
  const char *noReply;
};

// Returns 0, the negative length from KeyBuildCommand, or -1; a length of 0 also counts as a
// failure. The event is reset before the send so that neither a signal left over from an earlier
// reply satisfies the wait nor a fast reply is lost.
int RunCommand(KeyConnection *connection, char letter, const CommandTexts &texts) {
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildCommand(line, sizeof(line), letter);
  if (length <= 0) {
    KeyReport(connection, KEY_EVT_ERROR, texts.buildFailed);
    return length < 0 ? length : -1;
  }
  ReplyEventReset(connection->replyEvent);
  if (KeySend(connection->port, line, length) != 0) {
    KeyReport(connection, KEY_EVT_ERROR, texts.sendFailed);
    return -1;
  }
  if (KeyWaitReply(connection, letter, KEY_TIMEOUT_COMMAND) != 0) {
    KeyReport(connection, KEY_EVT_ERROR, texts.noReply);
    return -1;
  }
  return 0;
}

// Phase A: make sure the key runs its bootloader and that the image suits that bootloader.
int ReachBootloader(KeyConnection *connection, uint32_t imageType, uint32_t imageVersion) {
  char text[128];
  // Only a reply that passed the image checks may let the write go ahead; appType alone could
  // come from a late reply that was never checked.
  bool inBootloader = false;
  // Each pass asks for the version. A key still in its application is sent 'b', and the next pass
  // checks again whether it came up in the bootloader.
  for (int tries = 0; tries < kBootloaderTries && !inBootloader; ++tries) {
    KeyClearVersionFields(connection, true);
    char line[KEY_COMMAND_BUFFER_SIZE];
    int length = KeyBuildCommand(line, sizeof(line), 'v');
    if (length <= 0) {
      KeyReport(connection, KEY_EVT_ERROR, "Unable to format version request cmd to send to key before update");
      return length < 0 ? length : -1;
    }
    // replyFlags is shared with the thread that receives replies, hence the interlocked clear
    // before the query.
    InterlockedAnd(&connection->replyFlags, ~REPLY_VERSION);
    ReplyEventReset(connection->replyEvent);
    int written = KeySend(connection->port, line, length);
    if (written < 0) {
      KeyReport(connection, KEY_EVT_ERROR, "Unable to send request to get firmware ver. from key before update");
      return written;
    }
    // A missing reply costs one try, not the update; the log counts tries from 0.
    if (KeyWaitReply(connection, 'v', KEY_TIMEOUT_COMMAND) != 0) {
      KeyLog(
          "Key #%d didn't respond to version command while trying to switch to bootloader - "
          "try #%d",
          connection->portNumber, tries);
      continue;
    }
    uint32_t bootloaderVersion = static_cast<uint32_t>(KeyFieldGet(connection->bootloaderVersion));
    // The image's major must match the bootloader's. Image 0x2046 on bootloader 0x1030 compares 2
    // with 1 and is refused before anything is written.
    if (Major(imageVersion) != Major(bootloaderVersion)) {
      snprintf(text, sizeof(text), N_("Cannot load firmware image with version 0x%04X on bootloader 0x%04X"),
               imageVersion & 0xFFFF, bootloaderVersion & 0xFFFF);
      KeyReport(connection, KEY_EVT_ERROR, text);
      return -1;
    }
    // Types missing from the table, or marked as not carried (the unknown and bootloader entries),
    // are refused here.
    if (!AppTypeMayBeWritten(imageType)) {
      snprintf(text, sizeof(text), N_("Cannot load firmware image with application type 0x%04X"), imageType & 0xFFFF);
      KeyReport(connection, KEY_EVT_ERROR, text);
      return -1;
    }
    // This is reached only after both checks passed on this very reply; continue then ends the
    // loop.
    if (KeyFieldGet(connection->appType) == KEY_APP_TYPE_BOOTLOADER) {
      inBootloader = true;
      continue;
    }
    KeyReport(connection, KEY_EVT_INFO, "Putting key in bootloader mode");
    int result = RunCommand(connection, 'b',
                            {N_("Unable to format 'boot to bootloader' cmd to send to key"),
                             N_("Unable to send 'boot to bootloader' cmd to key"),
                             N_("Didn't get response from 'boot to bootloader' cmd from key")});
    if (result != 0) return result;
    KeyReport(connection, KEY_EVT_INFO, "Waiting for key to reboot into bootloader");
    // Without KEY_OPT_REOPEN the port stays open across the restart and the next pass simply
    // queries again.
    if (connection->options & KEY_OPT_REOPEN) {
      SleepMs(KeyScaledMs(kPauseBeforeCloseMs));
      ClosePortForRestart(connection);
      // A failed re-enumeration is only noted. The pause and the reopen still run, and the reopen
      // decides the outcome.
      if (WaitForReenumeration(connection) == -1) {
        KeyReport(connection, KEY_EVT_INFO, "Caution - Key failed to re-enumerate while rebooting to bootloader");
      }
      SleepMs(KeyScaledMs(kPauseAfterBootloaderMs));
      if (!ReopenPort(connection)) {
        KeyReport(connection, KEY_EVT_ERROR, "Unable to re-open serial port after key rebooted to bootloader");
        return -1;
      }
    }
  }
  // This happens, for example, when all four tries timed out, or when the last try had to send
  // 'b'.
  if (!inBootloader) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to transition to bootloader");
    return -1;
  }
  return 0;
}

// The 'p' command in three writes: the letter, the image in hexadecimal, the CR.
void SendImage(KeyConnection *connection, const uint8_t *image, uint32_t length) {
  // Two hex characters per byte plus two spare: a 10-byte image needs 22 bytes, of which 20 are
  // sent.
  size_t size = 2 * static_cast<size_t>(length) + 2;
  char *text = static_cast<char *>(calloc(size, 1));
  if (!text) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to allocate internal memory to send fw image to key");
    return;
  }
  // Failures here are reported and end the send but are not returned; WriteImage's wait for the
  // 'p' reply decides the outcome.
  if (KeySend(connection->port, "p", 1) < 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to send data cmd header to key");
    free(text);
    return;
  }
  KeyFormatImageData(text, static_cast<int>(size), image, length);
  if (KeySend(connection->port, text, static_cast<int>(2 * length)) < 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to send data cmd body to key");
    free(text);
    return;
  }
  // The reply may follow the CR at once, so the event is reset before it goes out.
  ReplyEventReset(connection->replyEvent);
  if (KeySend(connection->port, "\r", 1) < 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to send data cmd trailer key");
  }
  free(text);
}

int WriteImage(KeyConnection *connection, const uint8_t *image, uint32_t length) {
  KeyReport(connection, KEY_EVT_FLASH, "In bootloader - about to write to flash memory");
  SendImage(connection, image, length);
  KeyReport(connection, KEY_EVT_FLASH, "In bootloader - waiting on response to flash write command");
  // A time-out and any other failure are told apart only in the report; both return -1.
  int result = KeyWaitReply(connection, 'p', KEY_TIMEOUT_FLASH);
  if (result == KEY_ERR_TIMEOUT) {
    KeyReport(connection, KEY_EVT_ERROR, "Key didn't respond to flash write command");
    return -1;
  }
  if (result != 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Key didn't accept flash write command");
    return -1;
  }
  return 0;
}

// Phase C: back into the application, following the key through its re-enumeration.
int RebootToApplication(KeyConnection *connection) {
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildCommand(line, sizeof(line), 'B');
  if (length <= 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Couldn't format 'reboot to app' command");
    return length < 0 ? length : -1;
  }
  KeyReport(connection, KEY_EVT_REBOOT_APP, "Rebooting to application firmware");
  ReplyEventReset(connection->replyEvent);
  int written = KeySend(connection->port, line, length);
  if (written != 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to send 'reboot to app' command to key");
    return written;
  }
  if (KeyWaitReply(connection, 'B', KEY_TIMEOUT_COMMAND) != 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Key didn't respond to reboot command after update");
    return -1;
  }
  // Here the port is closed as soon as the reply arrives, and no pause precedes the close or the
  // reopen.
  if (connection->options & KEY_OPT_REOPEN) {
    ClosePortForRestart(connection);
    if (WaitForReenumeration(connection) != 0) {
      KeyReport(connection, KEY_EVT_INFO, "Caution - Key failed to re-enumerate while rebooting to app");
    }
    if (!ReopenPort(connection)) {
      KeyReport(connection, KEY_EVT_ERROR, "Unable to re-open serial port after key rebooted to application");
      return -1;
    }
  }
  return 0;
}

// Phase D: the key answers again, with its new versions and hardware type. A key that answers
// from its bootloader, or with the image's type at another version, did not take the image.
int ConfirmApplication(KeyConnection *connection, uint32_t imageType, uint32_t imageVersion) {
  KeyReport(connection, KEY_EVT_CONFIRM, "Confirming the update");
  // Only the answer to this query may speak for the key now, not what its bootloader said.
  KeyClearVersionFields(connection, false);
  InterlockedAnd(&connection->replyFlags, ~REPLY_VERSION);
  // The appType and appVersion read just below are only those recorded after this 'v' reply.
  int result = RunCommand(
      connection, 'v',
      {N_("Unable to format cmd to send to key"), N_("Failed sending version query to key after update and reboot"),
       N_("Key didn't respond to version request after update and reboot")});
  if (result != 0) return result;
  char reason[128];
  // KEY_ERR_NOT_UPDATED is returned unchanged, so the caller can tell a wrong image from a key
  // that stopped answering.
  result = KeyCheckUpdated(KeyFieldGet(connection->appType), KeyFieldGet(connection->appVersion), imageType,
                           imageVersion, reason, sizeof reason);
  if (result != 0) {
    KeyReport(connection, KEY_EVT_ERROR, reason);
    return result;
  }
  // The 'V' hardware query runs only after the version check passed, and its result is the phase's
  // result.
  return RunCommand(connection, 'V',
                    {N_("Unable to format cmd to send to key"),
                     N_("Failed sending hardware capabilities query to key after update and reboot"),
                     N_("Key didn't respond to hardware capabilities request after update and reboot")});
}

}  // namespace

// Checks the header, then runs phases A to D; the first nonzero result is returned and no later
// phase runs.
int KeyUpdateFirmware(KeyConnection *connection, const uint8_t *image, uint32_t length) {
  if (!connection) return -1;
  uint32_t imageType = 0;
  uint32_t imageVersion = 0;
  // Without a whole header there is nothing to check the key against.
  if (!image || length < kImageHeaderLength || GetImageTypeAndVersion(image, &imageType, &imageVersion) != 0) {
    KeyReport(connection, KEY_EVT_ERROR, "Failed due to internal error");
    return -1;
  }
  int result = ReachBootloader(connection, imageType, imageVersion);
  if (result != 0) return result;
  result = WriteImage(connection, image, length);
  if (result != 0) return result;
  result = RebootToApplication(connection);
  if (result != 0) return result;
  result = ConfirmApplication(connection, imageType, imageVersion);
  if (result != 0) return result;
  KeyReport(connection, KEY_EVT_DONE, "Update complete");
  return 0;
}
