// Opening, closing and the accessors of a key connection.
#include "key/key_connection.h"

#include <cstdlib>

#include "key/key_receiver.h"

void KeyReport(KeyConnection *connection, uint32_t event, const char *text) {
  if (!connection || !connection->progressCallback) return;
  connection->progressCallback(event, text, KeyFieldGet(connection->hardwareType),
                               KeyFieldGet(connection->bootloaderVersion),
                               KeyFieldGet(connection->appVersion),
                               KeyFieldGet(connection->appType), connection->userValue);
}

KeyConnection *KeyOpen(int portNumber, ProgressCallback progressCallback, uintptr_t userValue) {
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
  connection->port = KeyPortOpen(portNumber, KeyReceive, connection);
  if (!connection->port) {
    KeyReport(connection, KEY_EVT_ERROR, "Unable to open serial port");
    ReplyEventClose(connection->replyEvent);
    free(connection->generatorState);
    free(connection);
    return nullptr;
  }
  return connection;
}

bool KeyNeedsChallenge(const KeyConnection *connection) {
  return connection && KeyFieldGet(connection->appType) == KEY_APP_TYPE_RUV &&
         KeyFieldGet(connection->appVersion) >= KEY_CHALLENGE_MIN_APP_VERSION;
}

int KeyClose(KeyConnection *connection) {
  if (!connection) return -1;
  // The key expects a challenge request before the port goes; it is deliberately left unanswered.
  if (KeyNeedsChallenge(connection)) KeyRequestChallenge(connection);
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

int32_t KeyGetAppType(const KeyConnection *connection) {
  return connection ? KeyFieldGet(connection->appType) : 0;
}

uint32_t KeyGetHardwareType(const KeyConnection *connection) {
  return connection ? KeyFieldGet(connection->hardwareType) : 0u;
}
