// vurova2-console: the program's job without its window. It finds the one key attached, shows
// its versions and, unless told not to, updates it with the firmware built into the program.
// Every line the window's message list would show is printed; the log file is written as usual.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/product_texts.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "serial/port_interface.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

constexpr UINT kCheckTimer = WM_USER + 300;

struct ConsoleState {
  bool updateWanted = true;
  bool updateStarted = false;
  int outcome = -1;  // exit code once known
  int waitedMs = 0;
  int timeoutMs = 120000;
  int imageVersion = 0;
  int imageAppType = 0;
};

ConsoleState g_state;

LRESULT CALLBACK ConsoleWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LOG_LINE:
      if (lParam != 0) {
        std::printf("%s\n", reinterpret_cast<const char *>(lParam));
        std::fflush(stdout);
        free(reinterpret_cast<void *>(lParam));
      }
      return 1;
    // The engine's own done or error event comes first and the worker's own message last; the
    // outcome is shown once the run is over.
    case WM_UPDATE_DONE:
      g_state.outcome = 0;
      return 1;
    case WM_UPDATE_FAILED:
    case WM_KEY_ALREADY_UPDATED:
      g_state.outcome = lParam == WM_KEY_ALREADY_UPDATED ? 0 : 1;
      return 1;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Acts like the dialog's timer: once one key was probed, show it and start the update; once the
// run is over, show its outcome and end.
void Check(HWND window) {
  if (g_state.updateStarted) {
    if (g_state.outcome >= 0 && g_updateWorker.state.load() == WORKER_POLLING) {
      if (g_state.outcome == 0 && g_szFailReason[0] == '\0') {
        std::printf("Update completed!!\n%s\n%s\n", g_szBootloaderText, g_szKeyFirmwareText);
      } else {
        std::printf("Update failed - %s\n", g_szFailReason);
      }
      PostQuitMessage(g_state.outcome);
      return;
    }
    PostMessageA(window, kCheckTimer, 0, 0);
    return;
  }
  if (!g_state.updateStarted && g_nKeyCount.load(std::memory_order_acquire) == 1 && g_nKeyComPort.load() > 0) {
    std::printf("Connection: COM %d\n%s\n%s\n", g_nKeyComPort.load(), g_szBootloaderText, g_szKeyFirmwareText);
    if (!g_state.updateWanted) {
      g_state.outcome = 0;
      PostQuitMessage(0);
      return;
    }
    g_state.updateStarted = true;
    int major = 0, minor = 0, eng = 0;
    SplitVersion(static_cast<uint32_t>(g_state.imageVersion), &major, &minor, &eng);
    std::printf("Upgrading key to ver %d.%d \n", major, minor);
    SendToUpdateWorker(WM_START_UPDATE, 0, 0);
  }
  g_state.waitedMs += 500;
  if (g_state.waitedMs > g_state.timeoutMs) {
    std::printf("No key found.\n");
    g_state.outcome = 2;
    PostQuitMessage(2);
    return;
  }
  PostMessageA(window, kCheckTimer, 0, 0);
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-update") == 0) g_state.updateWanted = false;
    else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) g_state.timeoutMs = std::atoi(argv[++i]) * 1000;
    else {
      std::fprintf(stderr, "usage: %s [--no-update] [--wait SECONDS]\n", argv[0]);
      return 64;
    }
  }
  uint32_t appType = 0, version = 0;
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  g_state.imageAppType = static_cast<int>(appType);
  g_state.imageVersion = static_cast<int>(version);
  FormatReleaseText(static_cast<int>(appType), static_cast<int>(version));
  std::printf("%s\n", GetProductTitle());

  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ConsoleWndProc;
  windowClass.lpszClassName = "ConsoleMainWindow";
  RegisterClassExA(&windowClass);
  HWND window = CreateWindowExA(0, "ConsoleMainWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  StartLogger(g_szLogFilePath, window);
  std::printf("Log file: %s\n", g_szLogFilePath);
  g_hMainDlg.store(window);
  StartUpdateWorker();

  MSG message;
  PostMessageA(window, kCheckTimer, 0, 0);
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == kCheckTimer) {
      Sleep(500);
      Check(window);
      continue;
    }
    DispatchMessageA(&message);
  }
  g_hMainDlg.store(nullptr);
  return g_state.outcome < 0 ? 1 : g_state.outcome;
}
