// The small record that ties a key connection to one open serial port.
#pragma once
#include <cstdint>

#include "serial/port_interface.h"

struct KeyConnection;

// Called with each received block on the port's receive thread.
typedef int (*KeyReceiverFn)(const char *bytes, int length, KeyConnection *connection);

struct KeyPort {
  int32_t portNumber;
  PORT_HANDLE portHandle;  // 0 or -1: not open; read by the receive thread, so accessed atomically
  KeyReceiverFn receiver;
  KeyConnection *context;
};

// Opens COM<portNumber> at 115200 8N1 without handshake; null when the port cannot be opened.
KeyPort *KeyPortOpen(int portNumber, KeyReceiverFn receiver, KeyConnection *context);
// Closes the port (after which no block is delivered) and releases the record.
void KeyPortClose(KeyPort *keyPort);
// PortReceiver of a key port: userData is the KeyPort. Always 1.
int KeyPortDispatch(const char *bytes, int length, uintptr_t userData);
// The port handle, read atomically; 0 without a record.
PORT_HANDLE KeyPortHandle(const KeyPort *keyPort);
