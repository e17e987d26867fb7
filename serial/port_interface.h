// The serial transport as the rest of the program sees it: ports opened by COM number, written
// with a time-out, and received bytes handed to a receiver function on the port's own thread.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

// An open port. 0 and -1 are never valid; WritePort also rejects 0xFEEEFEEE.
typedef intptr_t PORT_HANDLE;

// Called on the port's receive thread with 1 to 4096 bytes (not NUL-terminated, valid during the
// call only). userData carries a pointer, so it is pointer-sized on this host.
typedef int (*PortReceiver)(const char *data, int length, uintptr_t userData);

#define WM_SERIAL_RX (WM_USER + 200)

// Heap block posted with WM_SERIAL_RX when a port has a notification window and no receiver;
// the window that handles the message frees data and the block.
// The program's key connections always pass a receiver; this delivery stays part of the interface.
struct SerialRxBlock {
  char *data;  // length bytes followed by a NUL
  int length;
  uintptr_t userData;
};

enum {
  FLOW_NONE = 0,
  FLOW_RTS_CTS = 1,
  FLOW_XON_XOFF = 2,
  FLOW_OFF = 3,
};

void InitSerialPorts();
// Port handle; 0 when opening or setting up the port failed; -1 when 200 ports are open.
PORT_HANDLE OpenPort(int portNumber, PortReceiver receiver, HWND notifyWindow, uintptr_t userData, DWORD baudRate,
                     int parity, BYTE dataBits, BYTE stopBits, int flowControl);
// 0, a negated system error code, or -1 for a handle that is not (or no longer) an open port.
int WritePort(PORT_HANDLE portHandle, const void *data, int length);
int ClosePort(PORT_HANDLE portHandle);
