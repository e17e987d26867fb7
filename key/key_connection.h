// The connection to one key on one COM port, and the commands spoken over it.
#pragma once
#include <atomic>
#include <cstdint>

#include "key/key_port.h"
#include "key/key_protocol.h"
#include "key/reply_event.h"
#include "win32/types.h"

#define KEY_LINE_BUFFER_SIZE 300

struct KeyConnection {
  int32_t portNumber;
  KeyPort *port;  // none while the key re-enumerates
  ProgressCallback progressCallback;
  uintptr_t userValue;
  volatile LONG replyFlags;     // REPLY_* bits; changed only with Interlocked operations
  volatile LONG responseFlags;  // RESPONSE_* bits; likewise
  int32_t bootloaderVersion;
  int32_t appVersion;
  int32_t appType;
  uint32_t hardwareType;
  char lineBuffer[KEY_LINE_BUFFER_SIZE];
  uint32_t lineLength;
  ReplyEvent *replyEvent;
  uint32_t options;
  uint32_t *generatorState;
  uint32_t challengeWord;
  uint32_t challengeSeed;
};

// The version and challenge fields are written on the receive thread, also by a reply that
// arrives after its wait has ended, so both threads go through these to touch them.
template <class T>
T KeyFieldGet(const T &field) {
  return std::atomic_ref<T>(const_cast<T &>(field)).load(std::memory_order_relaxed);
}
template <class T>
void KeyFieldSet(T &field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
// Clears the key's reported versions (and the hardware type when asked).
inline void KeyClearVersionFields(KeyConnection *connection, bool hardwareToo) {
  KeyFieldSet(connection->bootloaderVersion, 0);
  KeyFieldSet(connection->appVersion, 0);
  KeyFieldSet(connection->appType, 0);
  if (hardwareToo) KeyFieldSet(connection->hardwareType, 0u);
}

// New connection with its port open, or null (reported through progressCallback).
KeyConnection *KeyOpen(int portNumber, ProgressCallback progressCallback, uintptr_t userValue);
// 0, or -1 without a connection.
int KeyClose(KeyConnection *connection);

int KeyQueryVersion(KeyConnection *connection);
int32_t KeyGetBootloaderVersion(const KeyConnection *connection);
int32_t KeyGetAppVersion(const KeyConnection *connection);
int32_t KeyGetAppType(const KeyConnection *connection);
uint32_t KeyGetHardwareType(const KeyConnection *connection);
// 1: bootloader major number 0; 0: another major number; -1: no connection or no answer.
int KeyIsBootloaderMajorZero(KeyConnection *connection);
int KeySetIdle(KeyConnection *connection);
int KeyRequestChallenge(KeyConnection *connection);

// Reports an event with the connection's current key values.
void KeyReport(KeyConnection *connection, uint32_t event, const char *text);
// True when the key's application takes part in the challenge exchange.
bool KeyNeedsChallenge(const KeyConnection *connection);
