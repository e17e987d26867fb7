// Sending a command and waiting for its reply, and the simple commands built on that.
#include <cstring>

#include "key/key_commands.h"
#include "key/key_connection.h"
#include "key/update_support.h"
#include "win32/kernel.h"

namespace {

struct ReplyRule {
  char letter;
  LONG okBit;
  LONG errorBit;
  bool inResponseFlags;  // the ok bit lives in responseFlags
  int errorResult;
  int neitherResult;
};

// Each command's success bit, its failure bit and the result when neither is pending.
const ReplyRule kReplyRules[] = {
    {'v', REPLY_VERSION, 0, false, 0, KEY_ERR_TIMEOUT},
    {'V', REPLY_HW_TYPE, 0, false, 0, KEY_ERR_TIMEOUT},
    {'b', REPLY_BOOTLOADER_OK, 0, false, 0, KEY_ERR_TIMEOUT},
    {'B', REPLY_REBOOT_OK, 0, false, 0, KEY_ERR_TIMEOUT},
    {'p', REPLY_FLASH_OK, REPLY_FLASH_ERROR, false, KEY_ERR_FAILED, KEY_ERR_TIMEOUT},
    {'M', REPLY_M_OK, REPLY_M_ERROR, false, KEY_ERR_FAILED, KEY_ERR_TIMEOUT},
    {'Q', REPLY_Q_OK, REPLY_Q_ERROR, false, KEY_ERR_FAILED, KEY_ERR_TIMEOUT},
    {'[', REPLY_CHALLENGE, RESPONSE_ERROR, false, KEY_ERR_RESPONSE_REFUSED, KEY_ERR_NO_CHALLENGE},
    {']', RESPONSE_OK, RESPONSE_ERROR, true, KEY_ERR_RESPONSE_REFUSED, KEY_ERR_NO_CHALLENGE},
};

// Clears `bit` in `flags` and tells whether it was set, in one atomic step.
bool ConsumeBit(volatile LONG *flags, LONG bit) {
  return bit != 0 && (InterlockedAnd(flags, ~bit) & bit) != 0;
}

bool PortIsOpen(const KeyPort *keyPort) {
  PORT_HANDLE handle = KeyPortHandle(keyPort);
  return handle != 0 && handle != -1;
}

// Build result 0 counts as a failure too.
int BuildFailure(int built) { return built == 0 ? -1 : built; }

}  // namespace

int KeySend(KeyPort *keyPort, const void *bytes, int length) {
  if (!keyPort) return KEY_ERR_NO_KEYPORT;
  if (!PortIsOpen(keyPort)) return KEY_ERR_PORT_NOT_OPEN;
  return WritePort(KeyPortHandle(keyPort), bytes, length);
}

int KeyWaitReply(KeyConnection *connection, char letter, DWORD timeoutMs) {
  if (!connection) return KEY_ERR_FAILED;
  if (ReplyEventWait(connection->replyEvent, KeyScaledReplyMs(timeoutMs)) != 0) return KEY_ERR_TIMEOUT;
  for (const ReplyRule &rule : kReplyRules) {
    if (rule.letter != letter) continue;
    volatile LONG *okFlags = rule.inResponseFlags ? &connection->responseFlags
                                                  : &connection->replyFlags;
    if (ConsumeBit(okFlags, rule.okBit)) return 0;
    // The failure bits of '[' and ']' both live in responseFlags.
    volatile LONG *errorFlags = (letter == '[' || letter == ']') ? &connection->responseFlags
                                                                 : &connection->replyFlags;
    if (ConsumeBit(errorFlags, rule.errorBit)) return rule.errorResult;
    return rule.neitherResult;
  }
  return KEY_ERR_TIMEOUT;
}

int KeyQueryVersion(KeyConnection *connection) {
  if (!connection) return KEY_ERR_FAILED;
  KeyClearVersionFields(connection, false);
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildCommand(line, sizeof(line), 'v');
  if (length <= 0) return BuildFailure(length);
  ReplyEventReset(connection->replyEvent);
  int written = KeySend(connection->port, line, length);
  if (written != 0) return written;
  return KeyWaitReply(connection, 'v', KEY_TIMEOUT_COMMAND);
}

int KeyIsBootloaderMajorZero(KeyConnection *connection) {
  if (!connection || KeyQueryVersion(connection) != 0) return -1;
  return (KeyFieldGet(connection->bootloaderVersion) & 0x7000) == 0 ? 1 : 0;
}

int KeySetIdle(KeyConnection *connection) {
  if (!connection) return KEY_ERR_FAILED;
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildByteCommand(line, sizeof(line), 'M', 1);
  if (length <= 0) return BuildFailure(length);
  ReplyEventReset(connection->replyEvent);
  KeySend(connection->port, line, length);
  int result = KeyWaitReply(connection, 'M', KEY_TIMEOUT_COMMAND);
  if (result != 0) return result;

  length = KeyBuildWordCommand(line, sizeof(line), 'Q', 0);
  if (length <= 0) return BuildFailure(length);
  ReplyEventReset(connection->replyEvent);
  int written = KeySend(connection->port, line, length);
  if (written < 0) return written;
  result = KeyWaitReply(connection, 'Q', KEY_TIMEOUT_COMMAND);
  return result < 0 ? result : 0;
}

int KeyRequestChallenge(KeyConnection *connection) {
  if (!connection) return KEY_ERR_NO_CONNECTION;
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildCommand(line, sizeof(line), '[');
  if (length <= 0) return BuildFailure(length);
  KeySend(connection->port, line, length);
  return KeyWaitReply(connection, '[', KEY_TIMEOUT_CHALLENGE);
}
