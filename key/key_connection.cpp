// Opening, closing and the accessors of a key connection, and the simple commands spoken over it.
#include "key/key_connection.h"

#include <cstdlib>

#include "key/key_commands.h"
#include "key/key_exchange.h"
#include "key/key_receiver.h"

namespace {

// Build result 0 counts as a failure too.
int BuildFailure(int built) { return built == 0 ? -1 : built; }

}  // namespace

// The key fields go through KeyFieldGet because the receive thread may be writing them at the same
// time.
void KeyReport(KeyConnection *connection, uint32_t event, const char *text) {
  if (!connection || !connection->progressCallback) return;
  connection->progressCallback(event, text, KeyFieldGet(connection->hardwareType),
                               KeyFieldGet(connection->bootloaderVersion), KeyFieldGet(connection->appVersion),
                               KeyFieldGet(connection->appType), connection->userValue);
}

KeyConnection *KeyOpen(int portNumber, ProgressCallback progressCallback, uintptr_t userValue) {
  // calloc zeroes every field, so flags, versions, the line buffer and the options all start at 0.
  KeyConnection *connection = static_cast<KeyConnection *>(calloc(1, sizeof(KeyConnection)));
  if (!connection) return nullptr;
  connection->portNumber = portNumber;
  connection->progressCallback = progressCallback;
  connection->userValue = userValue;
  connection->generatorState = static_cast<uint32_t *>(calloc(1, sizeof(uint32_t)));
  // The event exists before the port, so the receive thread never sees a connection without it.
  connection->replyEvent = ReplyEventCreate();
  if (!connection->replyEvent) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to allocate internal 'event' resource");
    free(connection->generatorState);
    free(connection);
    return nullptr;
  }
  // KeyReceive gets this connection as context, so blocks from the receive thread feed this
  // connection's line assembly.
  connection->port = KeyPortOpen(portNumber, KeyReceive, connection);
  if (!connection->port) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to open serial port");
    // Teardown undoes creation in reverse order, leaving nothing allocated on failure.
    ReplyEventClose(connection->replyEvent);
    free(connection->generatorState);
    free(connection);
    return nullptr;
  }
  return connection;
}

bool KeyNeedsChallenge(const KeyConnection *connection) {
  // Only application type 129 from version KEY_CHALLENGE_MIN_APP_VERSION on qualifies; version
  // 0x102B of type 129 does not.
  return connection && KeyFieldGet(connection->appType) == KEY_APP_TYPE_RUV &&
         KeyFieldGet(connection->appVersion) >= KEY_CHALLENGE_MIN_APP_VERSION;
}

int KeyClose(KeyConnection *connection) {
  if (!connection) return -1;
  // The key expects a challenge request before the port goes; it is deliberately left unanswered.
  if (KeyNeedsChallenge(connection)) KeyRequestChallenge(connection);
  // The port is closed before the event and the record are freed, so no received block can reach
  // them afterwards.
  KeyPortClose(connection->port);
  connection->port = nullptr;
  free(connection->generatorState);
  ReplyEventClose(connection->replyEvent);
  free(connection);
  return 0;
}

int32_t KeyGetBootloaderVersion(const KeyConnection *connection) {
  return connection ? KeyFieldGet(connection->bootloaderVersion) : 0;
}

int32_t KeyGetAppVersion(const KeyConnection *connection) {
  return connection ? KeyFieldGet(connection->appVersion) : 0;
}

int32_t KeyGetAppType(const KeyConnection *connection) { return connection ? KeyFieldGet(connection->appType) : 0; }

uint32_t KeyGetHardwareType(const KeyConnection *connection) {
  return connection ? KeyFieldGet(connection->hardwareType) : 0u;
}

int KeyQueryVersion(KeyConnection *connection) {
  if (!connection) return KEY_ERR_FAILED;
  // The versions are cleared first so that values from an earlier answer do not survive a query
  // the key leaves unanswered; the hardware type is kept.
  KeyClearVersionFields(connection, false);
  char line[KEY_COMMAND_BUFFER_SIZE];
  int length = KeyBuildCommand(line, sizeof(line), 'v');
  if (length <= 0) return BuildFailure(length);
  // The event is reset before sending, so a reply line that arrived earlier cannot end this wait.
  ReplyEventReset(connection->replyEvent);
  int written = KeySend(connection->port, line, length);
  if (written != 0) return written;
  return KeyWaitReply(connection, 'v', KEY_TIMEOUT_COMMAND);
}

int KeyIsBootloaderMajorZero(KeyConnection *connection) {
  if (!connection || KeyQueryVersion(connection) != 0) return -1;
  // The mask keeps bits 12 to 14; for example, 0x0105 gives 1 and 0x1105 gives 0.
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

  // 'Q' with argument 0 gives the six bytes Q0000 and CR.
  length = KeyBuildWordCommand(line, sizeof(line), 'Q', 0);
  if (length <= 0) return BuildFailure(length);
  ReplyEventReset(connection->replyEvent);
  int written = KeySend(connection->port, line, length);
  if (written < 0) return written;
  result = KeyWaitReply(connection, 'Q', KEY_TIMEOUT_COMMAND);
  // Any non-negative result of the 'Q' wait is reported as 0.
  return result < 0 ? result : 0;
}

int KeyRequestChallenge(KeyConnection *connection) {
  if (!connection) return KEY_ERR_NO_CONNECTION;
  char line[KEY_COMMAND_BUFFER_SIZE];
  // The line is two bytes, '[' and CR; the receiver stores the word and seed of a challenge reply.
  int length = KeyBuildCommand(line, sizeof(line), '[');
  if (length <= 0) return BuildFailure(length);
  KeySend(connection->port, line, length);
  // An event without the challenge bit or the refusal bit yields KEY_ERR_NO_CHALLENGE.
  return KeyWaitReply(connection, '[', KEY_TIMEOUT_CHALLENGE);
}
