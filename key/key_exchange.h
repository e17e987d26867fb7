// Sending one command line to the key and waiting for the reply to it.
#pragma once
#include "win32/types.h"

struct KeyConnection;
struct KeyPort;

// 0, or negative: no port record, a port that is not open, or the failed write (WritePort).
int KeySend(KeyPort *keyPort, const void *bytes, int length);
// Waits for the reply to the command `letter` and consumes its flag bit.
int KeyWaitReply(KeyConnection *connection, char letter, DWORD timeoutMs);
