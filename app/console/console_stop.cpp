/*
 * Installs a console control handler that posts each event to the registered window as
 * WM_CONSOLE_STOP and claims it by returning TRUE. With no window registered, or when the post
 * fails, it returns FALSE and default handling ends the process. For close, logoff and shutdown it
 * then blocks on a manual-reset event, up to FINAL_STOP_WAIT_MS, until ConsoleStopRelayFinished
 * sets it.
 */
#include "app/console/console_stop.h"

#include <atomic>

#include "win32/kernel.h"

namespace {

std::atomic<HWND> g_stopWindow{nullptr};
HANDLE g_finishedEvent = nullptr;

// Runs on the system's (or the stand-in's) handler thread.
BOOL WINAPI RelayStop(DWORD ctrlType) {
  HWND window = g_stopWindow.load();
  if (window == nullptr || !PostMessageA(window, WM_CONSOLE_STOP, ctrlType, 0)) return FALSE;
  if (ConsoleStopIsFinal(ctrlType)) WaitForSingleObject(g_finishedEvent, FINAL_STOP_WAIT_MS);
  return TRUE;
}

}  // namespace

bool ConsoleStopIsFinal(DWORD ctrlType) {
  return ctrlType == CTRL_CLOSE_EVENT || ctrlType == CTRL_LOGOFF_EVENT || ctrlType == CTRL_SHUTDOWN_EVENT;
}

int ConsoleStopRelayInstall() {
  if (g_finishedEvent == nullptr) g_finishedEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return SetConsoleCtrlHandler(RelayStop, TRUE) ? 0 : -1;
}

int ConsoleStopRelayTo(HWND window) {
  if (window == nullptr) return -1;
  g_stopWindow.store(window);
  return 0;
}

void ConsoleStopRelayFinished() {
  g_stopWindow.store(nullptr);
  if (g_finishedEvent != nullptr) SetEvent(g_finishedEvent);
}
