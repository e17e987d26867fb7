// Sending a command and waiting for its reply.
#include "key/key_exchange.h"

#include <cstring>

#include "key/key_connection.h"
#include "key/update_time.h"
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
bool ConsumeBit(volatile LONG *flags, LONG bit) { return bit != 0 && (InterlockedAnd(flags, ~bit) & bit) != 0; }

bool PortIsOpen(const KeyPort *keyPort) {
  PORT_HANDLE handle = KeyPortHandle(keyPort);
  return handle != 0 && handle != -1;
}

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
    volatile LONG *okFlags = rule.inResponseFlags ? &connection->responseFlags : &connection->replyFlags;
    if (ConsumeBit(okFlags, rule.okBit)) return 0;
    // The failure bits of '[' and ']' both live in responseFlags.
    volatile LONG *errorFlags = (letter == '[' || letter == ']') ? &connection->responseFlags : &connection->replyFlags;
    if (ConsumeBit(errorFlags, rule.errorBit)) return rule.errorResult;
    return rule.neitherResult;
  }
  return KEY_ERR_TIMEOUT;
}
