// The receive thread of an open port and the delivery of its blocks.
#pragma once
#include "serial/serial_port.h"

#define RECEIVE_BUFFER_SIZE 4096

// Thread procedure; the parameter is the port's slot.
DWORD WINAPI ReceiveThread(LPVOID parameter);
// What the driver already holds (1 to 4096), so a burst comes in few large blocks.
int NextReadSize(HANDLE portHandle);
// Hands one block to the slot's receiver, or posts it as WM_SERIAL_RX to its window.
void DeliverReceived(CSerial *slot, const char *data, int length);
