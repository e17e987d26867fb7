// vurova2-console: the program's job without its window. It finds the one key attached, shows
// what the dialog would show for it and, where the dialog would offer "Start Update", updates it
// with the firmware built into the program. Every line the window's message list would show is
// printed; the log file is written as usual.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/key_situation.h"
#include "app/product_texts.h"
#include "app/program_start_log.h"
#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "serial/port_interface.h"
#include "win32/kernel.h"
#include "win32/window.h"

#define CHECK_TIMER_ID 1
#define CHECK_PERIOD_MS 500
#define DEFAULT_WAIT_SECONDS 120

#define EXIT_DONE 0  // updated, already up to date, or (--no-update) ready to update
#define EXIT_UPDATE_FAILED 1
#define EXIT_NO_SINGLE_KEY 2   // no key, or more than one, until the wait ran out
#define EXIT_CANNOT_UPDATE 3   // a key of another application type
#define EXIT_KEY_NOT_USABLE 4  // one key that could not be opened or did not answer, until the wait ran out
#define EXIT_USAGE 64

namespace {

const char *const kUsage =
    "usage: %s [--no-update] [--wait SECONDS]\n"
    "Finds the one key attached and, where the program's window would offer \"Start Update\",\n"
    "writes the firmware built into this program to it.\n"
    "  --no-update     only show the key and what would be done\n"
    "  --wait SECONDS  how long to wait for exactly one key (default %d)\n"
    "Exit codes:\n"
    "  0   updated, or already up to date, or (with --no-update) ready to update\n"
    "  1   the update failed\n"
    "  2   no single key was attached within the wait\n"
    "  3   the key runs another application type and cannot be updated\n"
    "  4   the key could not be opened or did not answer within the wait (the reason is shown)\n"
    "  64  bad arguments\n";

struct ConsoleState {
  bool updateWanted = true;
  bool updating = false;
  int shownKeyCount = -1;     // the published count the timer last acted on
  int shownProbeFailure = 0;  // and the probe failure shown with it, with its text's serial
  int shownProbeFailSerial = 0;
  int waitedMs = 0;
  int timeoutMs = DEFAULT_WAIT_SECONDS * 1000;
  int imageVersion = 0;
  int imageAppType = 0;
  int exitCode = EXIT_NO_SINGLE_KEY;
};

ConsoleState g_state;

void PrintLogLine(LPARAM lParam) {
  std::printf("%s\n", reinterpret_cast<const char *>(lParam));
  free(reinterpret_cast<void *>(lParam));
}

// List lines are posted, our own texts printed at once: print the lines logged so far first,
// so the console reads in the order things happened.
void PrintQueuedLogLines(HWND window) {
  MSG message;
  while (PeekMessageA(&message, window, WM_LOG_LINE, WM_LOG_LINE, PM_REMOVE)) {
    if (message.lParam != 0) PrintLogLine(message.lParam);
  }
}

void Finish(int exitCode) {
  std::fflush(stdout);
  g_state.exitCode = exitCode;
  PostQuitMessage(exitCode);
}

void StartUpdate() {
  char text[1000];
  FormatUpgradingText(g_state.imageVersion, text, sizeof text);
  std::printf("%s\n", text);
  std::fflush(stdout);
  g_state.updating = true;
  if (SendToUpdateWorker(WM_START_UPDATE, 0, 0) != 0) {
    // Nothing runs, so no outcome will come to end the wait.
    g_state.updating = false;
    FormatUpdateFailedText("Update engine is not ready", text, sizeof text);
    std::printf("%s\n", text);
    Finish(EXIT_UPDATE_FAILED);
  }
}

void ShowSituation(HWND window, const KeySituationView &view) {
  for (int i = 0; i < view.listLineCount; ++i) LogText(LOG_TO_LIST, view.listLines[i]);
  PrintQueuedLogLines(window);
  std::printf("Connection: %s\n", view.connectionText);
  if (view.keyTextsShown) std::printf("%s\n%s\n", g_szBootloaderText, g_szKeyFirmwareText);
  std::printf("%s\n", view.statusText);
  std::fflush(stdout);
}

// The dialog's timer: acts when the published count changes, as the dialog does.
void OnTimer(HWND window) {
  if (g_state.updating) return;  // the outcome arrives as a message
  int count = g_nKeyCount.load(std::memory_order_acquire);
  int port = g_nKeyComPort.load();
  int probeFailure = g_nKeyProbeFailure.load(std::memory_order_acquire);
  int probeFailSerial = g_nProbeFailSerial.load(std::memory_order_acquire);
  // A count of 1 without a port is a key whose probe has not ended yet: nothing to show yet.
  bool probed = count != 1 || port > 0;
  bool probeChanged = count == 1 && (probeFailure != g_state.shownProbeFailure ||
                                     (probeFailure != 0 && probeFailSerial != g_state.shownProbeFailSerial));
  if ((count != g_state.shownKeyCount || probeChanged) && probed) {
    g_state.shownKeyCount = count;
    g_state.shownProbeFailure = count == 1 ? probeFailure : 0;
    g_state.shownProbeFailSerial = probeFailSerial;
    KeySituationView view;
    DescribeKeySituation(count, port, g_state.shownProbeFailure, g_szProbeFailText, g_nKeyAppVersion.load(),
                         g_nKeyAppType.load(), g_state.imageVersion, g_state.imageAppType, &view);
    if (view.situation != KEY_SITUATION_NONE) ShowSituation(window, view);
    switch (view.situation) {
      case KEY_SITUATION_UPDATABLE:
      case KEY_SITUATION_IN_BOOTLOADER:
        if (g_state.updateWanted)
          StartUpdate();
        else
          Finish(EXIT_DONE);
        return;
      case KEY_SITUATION_UP_TO_DATE: Finish(EXIT_DONE); return;
      case KEY_SITUATION_OTHER_TYPE: Finish(EXIT_CANNOT_UPDATE); return;
      default: break;  // wait for one key
    }
  }
  g_state.waitedMs += CHECK_PERIOD_MS;
  if (g_state.waitedMs > g_state.timeoutMs) {
    if (g_state.shownKeyCount == 1 && g_state.shownProbeFailure != 0) {
      // The status already said why; the wait for it to be fixed is over.
      std::printf("The key could not be used within %d seconds.\n", g_state.timeoutMs / 1000);
      Finish(EXIT_KEY_NOT_USABLE);
      return;
    }
    std::printf("No single VUDire Key was connected within %d seconds.\n", g_state.timeoutMs / 1000);
    Finish(EXIT_NO_SINGLE_KEY);
  }
}

LRESULT CALLBACK ConsoleWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LOG_LINE:
      if (lParam != 0) PrintLogLine(lParam);
      return 1;
    case WM_TIMER:
      if (wParam == CHECK_TIMER_ID) OnTimer(window);
      return 0;
    case WM_UPDATE_DONE:
      PrintQueuedLogLines(window);
      std::printf("%s\n%s\n%s\n", UPDATE_COMPLETED_TEXT, g_szBootloaderText, g_szKeyFirmwareText);
      g_state.updating = false;
      Finish(EXIT_DONE);
      return 1;
    case WM_UPDATE_FAILED:
    case WM_KEY_ALREADY_UPDATED: {
      PrintQueuedLogLines(window);
      char text[1000];
      FormatUpdateFailedText(g_szFailReason, text, sizeof text);
      std::printf("%s\n", text);
      if (lParam == WM_UPDATE_FAILED && g_bKeyMayBeInBootloader.load())
        std::printf("%s%s\n", KEY_MAY_BE_IN_BOOTLOADER_TEXT, KEY_REPAIR_BY_CONSOLE_TEXT);
      g_state.updating = false;
      // A key that turned out to run the image already is up to date.
      Finish(lParam == WM_KEY_ALREADY_UPDATED ? EXIT_DONE : EXIT_UPDATE_FAILED);
      return 1;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool ParseArguments(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-update") == 0) {
      g_state.updateWanted = false;
    } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
      char *end = nullptr;
      long seconds = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || seconds < 0 || seconds > 24 * 3600) return false;
      g_state.timeoutMs = static_cast<int>(seconds) * 1000;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(kUsage, argv[0], DEFAULT_WAIT_SECONDS);
    return EXIT_DONE;
  }
  if (!ParseArguments(argc, argv)) {
    std::fprintf(stderr, kUsage, argv[0], DEFAULT_WAIT_SECONDS);
    return EXIT_USAGE;
  }
  uint32_t appType = 0, version = 0;
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  g_state.imageAppType = static_cast<int>(appType);
  g_state.imageVersion = static_cast<int>(version);
  FormatReleaseText(static_cast<int>(appType), static_cast<int>(version));
  std::printf("%s%s\n", GetProductTitle(), FirmwareImageIsTestImage() ? TEST_BUILD_NOTE : "");

  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ConsoleWndProc;
  windowClass.lpszClassName = "ConsoleMainWindow";
  RegisterClassExA(&windowClass);
  // Message-only: the console needs no display (Windows without a desktop, Wine without X).
  HWND window = CreateWindowExA(0, "ConsoleMainWindow", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetTimer(window, CHECK_TIMER_ID, CHECK_PERIOD_MS, nullptr);
  StartLogger(g_szLogFilePath, window);
  std::printf("Log file: %s\n", g_szLogFilePath);
  LogProgramStarted();
  LogProgramVersions(g_state.imageAppType, g_state.imageVersion);
  LogWelcomeLines(g_state.imageVersion);
  g_hMainDlg.store(window);
  StartUpdateWorker();

  // Sent messages (the worker's outcome) are handled inside GetMessageA as they come.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  KillTimer(window, CHECK_TIMER_ID);
  // Nothing may be sent to this thread while it waits for the worker below.
  g_hMainDlg.store(nullptr);
  // The worker first: its last lines still reach the log file, whichever static object the
  // link order would destroy first.
  StopUpdateWorker();
  StopLogger();
  PrintQueuedLogLines(window);
  std::fflush(stdout);
  DestroyWindow(window);
  return g_state.exitCode;
}
