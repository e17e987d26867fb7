// Console control events (Ctrl+C, Ctrl+Break, SIGTERM, SIGHUP, a closed console window, logoff,
// shutdown) handed to the console's own thread as a message, where the run decides what a stop
// may do.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

// wParam: the control event.
#define WM_CONSOLE_STOP (WM_APP + 2)

// The system ends the process soon after a close, logoff or shutdown event's handler returns: the
// handler gives the window's thread this long to say and log what became of the keys.
#define FINAL_STOP_WAIT_MS 4000

// Installs the handler, first thing: until a window takes the events they end the program as
// they would without one. 0, or -1 when the handler could not be installed.
int ConsoleStopRelayInstall();
// From now on the handler posts WM_CONSOLE_STOP to window. 0, or -1 when it is null.
int ConsoleStopRelayTo(HWND window);
// The window's thread has said its last: a waiting close, logoff or shutdown handler returns.
void ConsoleStopRelayFinished();
// Close, logoff and shutdown: the process ends soon whatever it answers.
bool ConsoleStopIsFinal(DWORD ctrlType);
