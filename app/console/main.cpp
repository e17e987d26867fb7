// vurova2-console: the program's job without its window. It finds the one key attached, shows
// what the dialog would show for it and, where the dialog would offer "Start Update", updates it
// with the firmware built into the program. Every line the window's message list would show is
// printed; the log file is written as usual. With --json it writes one JSON object a line
// instead (app/console/json_events.h).
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/console/console_options.h"
#include "app/console/console_stop.h"
#include "app/console/exit_codes.h"
#include "app/console/json_events.h"
#include "app/console/key_fleet.h"
#include "app/key_situation.h"
#include "app/key_view.h"
#include "app/product_texts.h"
#include "app/program_start_log.h"
#include "app/published_values.h"
#include "app/run_stop.h"
#include "app/update_phase.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "discovery/key_selection.h"
#include "discovery/port_list.h"
#include "key/firmware_image.h"
#include "key/versions.h"
#include "language/catalogue.h"
#include "language/text_language.h"
#include "logging/logger.h"
#include "platform/user_notice.h"
#include "serial/port_interface.h"
#include "win32/extensions.h"
#include "win32/kernel.h"
#include "win32/window.h"

#define CHECK_TIMER_ID 1
#define CHECK_PERIOD_MS 500

// A box the worker would raise, posted here as a heap "caption\0text\0" block the handler frees.
#define WM_CONSOLE_NOTICE (WM_APP + 1)

#define STOP_DEFERRED_TEXT                                                                \
  N_("Writing the firmware: stopping now leaves the key in its bootloader. Press Ctrl+C " \
     "again to stop anyway.")

namespace {

struct ConsoleState {
  bool updateWanted = true;
  bool updating = false;
  KeyViewShown shownKey;  // the key's count and probe failure the timer last acted on
  int waitedMs = 0;
  int timeoutMs = DEFAULT_WAIT_SECONDS * 1000;
  char chosenKey[200] = {};  // how --serial or --port named the key; "" when none was chosen
  int imageVersion = 0;
  int imageAppType = 0;
  int exitCode = EXIT_NO_SINGLE_KEY;
  bool json = false;
  // A terminal on stdout without --json: the run's phase on one line that is rewritten.
  bool phaseLine = false;
  bool phaseLineOpen = false;
  int phaseLineLength = 0;
  int phase = UPDATE_PHASE_NONE;
  DWORD phaseTick = 0;
  bool stopping = false;      // a stop request ended the wait or the run: outcomes are not shown
  bool stopDeferred = false;  // the first request during the write was answered with a warning
};

ConsoleState g_state;
std::atomic<HWND> g_consoleWindow{nullptr};

// The phase line is wiped before any other line takes its place. Spaces, not terminal escapes,
// clear it, so that a Windows console without escape handling shows it too.
void ClosePhaseLine() {
  if (!g_state.phaseLineOpen) return;
  std::printf("\r%*s\r", g_state.phaseLineLength, "");
  g_state.phaseLineOpen = false;
  g_state.phaseLineLength = 0;
}

void DrawPhaseLine() {
  if (!g_state.phaseLine || g_state.phase == UPDATE_PHASE_NONE) return;
  char line[200];
  int length = std::snprintf(line, sizeof line, "%s, %u s", ShownText(UpdatePhaseText(g_state.phase)).c_str(),
                             static_cast<unsigned>((GetTickCount() - g_state.phaseTick) / 1000));
  if (length < 0) return;
  int pad = g_state.phaseLineLength > length ? g_state.phaseLineLength - length : 0;
  std::printf("\r%s%*s", line, pad, "");
  std::fflush(stdout);
  g_state.phaseLineOpen = true;
  g_state.phaseLineLength = length + pad;
}

// A list line as the user reads it: its time stamp kept, its text in the run's language.
std::string ShownLine(const char *line) {
  size_t stamp = LogLineStampLength(line);
  return std::string(line, stamp) + ShownText(line + stamp);
}

// A line of text: on stdout as today, on stderr beside JSON.
void PrintLine(const char *text) {
  std::string shown = ShownLine(text);
  if (g_state.json) {
    std::fprintf(stderr, "%s\n", shown.c_str());
    return;
  }
  ClosePhaseLine();
  std::printf("%s\n", shown.c_str());
}

void PrintLogLine(LPARAM lParam) {
  PrintLine(reinterpret_cast<const char *>(lParam));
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

void ShowPhase(int phase, LPARAM msSinceStart) {
  g_state.phase = phase;
  g_state.phaseTick = GetTickCount();
  if (g_state.json) JsonPhase(phase, static_cast<long>(msSinceStart));
  DrawPhaseLine();
}

// The outcome is sent and so handled before phases posted just before it: those come first.
void ShowQueuedPhases(HWND window) {
  MSG message;
  while (PeekMessageA(&message, window, WM_UPDATE_PHASE, WM_UPDATE_PHASE, PM_REMOVE)) {
    ShowPhase(static_cast<int>(message.wParam), message.lParam);
  }
}

void Finish(int exitCode) {
  ClosePhaseLine();
  std::fflush(stdout);
  g_state.exitCode = exitCode;
  PostQuitMessage(exitCode);
}

// A line for the person or the script watching: on stderr in both modes, so stdout keeps its
// format; wiping the phase line first, which shares the terminal.
void PrintNote(const char *text) {
  ClosePhaseLine();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", ShownText(text).c_str());
  std::fflush(stderr);
}

void ShowNotice(LPARAM lParam) {
  const char *caption = reinterpret_cast<const char *>(lParam);
  const char *text = caption + std::strlen(caption) + 1;
  // One line: a box's line breaks become blanks.
  std::string line = ShownText(caption) + ": " + ShownText(text);
  for (char &c : line)
    if (c == '\n' || c == '\r') c = ' ';
  ClosePhaseLine();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (g_state.json) JsonNotice(caption, text);
  free(reinterpret_cast<void *>(lParam));
}

void ShowQueuedNotices(HWND window) {
  MSG message;
  while (PeekMessageA(&message, window, WM_CONSOLE_NOTICE, WM_CONSOLE_NOTICE, PM_REMOVE)) ShowNotice(message.lParam);
}

// The worker's boxes: nobody is there to click them. Reported in order with the console's other
// lines, and answered at once as the box's default button would be.
int ConsoleNotice(const char *caption, const char *text, UINT type) {
  size_t captionLength = std::strlen(caption), textLength = std::strlen(text);
  auto *block = static_cast<char *>(malloc(captionLength + textLength + 2));
  if (block != nullptr) {
    std::memcpy(block, caption, captionLength + 1);
    std::memcpy(block + captionLength + 1, text, textLength + 1);
    HWND window = g_consoleWindow.load();
    if (window == nullptr || !PostMessageA(window, WM_CONSOLE_NOTICE, 0, reinterpret_cast<LPARAM>(block))) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
      free(block);
    }
  }
  return UserNoticeDefaultAnswer(type);
}

void Finish(int exitCode);

// The run went past the point of no return and is stopped anyway: the key is left in its
// bootloader. Said everywhere the user or support may look, then the process ends at once (its
// port closes with it), since the worker is still inside the engine's wait.
[[noreturn]] void AbandonRun() {
  std::string advice = std::string(KEY_MAY_BE_IN_BOOTLOADER_TEXT) + KEY_REPAIR_BY_CONSOLE_TEXT;
  PrintNote(N_("Update stopped on request while the key was being written."));
  PrintNote((ShownText(KEY_MAY_BE_IN_BOOTLOADER_TEXT) + ShownText(KEY_REPAIR_BY_CONSOLE_TEXT)).c_str());
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Update stopped on request while the key was being written - %s",
            advice.c_str());
  if (g_state.json) JsonStopped(true, advice.c_str());
  StopLogger();
  if (g_state.json) JsonExit(EXIT_STOPPED);
  std::fflush(stdout);
  ExitProcess(EXIT_STOPPED);
}

void OnStopRequest(DWORD ctrlType) {
  if (g_state.stopping) return;
  bool final = ConsoleStopIsFinal(ctrlType);
  if (RunStopRequest()) {
    // Nothing was written: the worker ends a begun run before it touches the key.
    g_state.stopping = true;
    PrintNote(UPDATE_STOPPED_BEFORE_WRITE_TEXT);
    LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Stop requested: %s", UPDATE_STOPPED_BEFORE_WRITE_TEXT);
    if (g_state.json) JsonStopped(false, UPDATE_STOPPED_BEFORE_WRITE_TEXT);
    Finish(EXIT_STOPPED);
    return;
  }
  if (g_state.stopDeferred || final) AbandonRun();
  g_state.stopDeferred = true;
  PrintNote(STOP_DEFERRED_TEXT);
  LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Stop requested while the key was being written: the update goes on");
  if (g_state.json) JsonStopDeferred(STOP_DEFERRED_TEXT);
}

void StartUpdate() {
  char text[1000];
  FormatUpgradingText(g_state.imageVersion, text, sizeof text);
  PrintLine(text);
  if (g_state.json) JsonUpdateStarted(g_state.imageVersion, text);
  std::fflush(stdout);
  g_state.updating = true;
  if (SendToUpdateWorker(WM_START_UPDATE, 0, 0) != 0) {
    // Nothing runs, so no outcome will come to end the wait.
    g_state.updating = false;
    FormatUpdateFailedText(N_("Update engine is not ready"), text, sizeof text);
    PrintLine(text);
    if (g_state.json) JsonFailed("engine_not_ready", "Update engine is not ready", text);
    Finish(EXIT_UPDATE_FAILED);
  }
}

void ShowSituation(HWND window, const KeyView &key, const KeySituationView &view) {
  for (int i = 0; i < view.listLineCount; ++i) LogText(LOG_TO_LIST, view.listLines[i]);
  PrintQueuedLogLines(window);
  if (g_state.json) {
    JsonSituation(view, key, g_state.shownKey.probeFailure);
    return;
  }
  char connection[SITUATION_TEXT_SIZE + 40];
  std::snprintf(connection, sizeof connection, N_("Connection: %s"), view.connectionText);
  std::printf("%s\n", ShownText(connection).c_str());
  if (view.keyTextsShown)
    std::printf("%s\n%s\n", ShownText(key.bootloaderText).c_str(), ShownText(key.firmwareText).c_str());
  std::printf("%s\n", ShownText(view.statusText).c_str());
  std::fflush(stdout);
}

// The dialog's timer: acts when the key's situation changes, as the dialog does.
void OnTimer(HWND window) {
  if (g_state.stopping) return;
  if (g_state.updating) {  // the outcome arrives as a message
    DrawPhaseLine();
    return;
  }
  KeyView key;
  TakeKeyView(&key);
  if (CompareKeyView(&key, &g_state.shownKey) == KEY_VIEW_CHANGED) {
    KeySituationView view;
    DescribeKeyViewSituation(&key, &g_state.shownKey, g_state.imageVersion, g_state.imageAppType, &view);
    if (view.situation != KEY_SITUATION_NONE) ShowSituation(window, key, view);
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
    if (g_state.shownKey.count == 1 && g_state.shownKey.probeFailure != 0) {
      // The status already said why; the wait for it to be fixed is over.
      char text[200];
      int seconds = g_state.timeoutMs / 1000;
      std::snprintf(text, sizeof text,
                    PluralText(seconds, NP_("The key could not be used within %d second.",
                                            "The key could not be used within %d seconds.")),
                    seconds);
      PrintLine(text);
      if (g_state.json) JsonGaveUp("key_not_usable", g_state.timeoutMs / 1000, text);
      Finish(EXIT_KEY_NOT_USABLE);
      return;
    }
    char text[400];
    int seconds = g_state.timeoutMs / 1000;
    if (g_state.chosenKey[0] != '\0')
      std::snprintf(text, sizeof text,
                    PluralText(seconds, NP_("No VUDire Key with %s was connected within %d second.",
                                            "No VUDire Key with %s was connected within %d seconds.")),
                    g_state.chosenKey, seconds);
    else
      std::snprintf(text, sizeof text,
                    PluralText(seconds, NP_("No single VUDire Key was connected within %d second.",
                                            "No single VUDire Key was connected within %d seconds.")),
                    seconds);
    PrintLine(text);
    if (g_state.json) JsonGaveUp("no_single_key", g_state.timeoutMs / 1000, text);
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
    case WM_UPDATE_PHASE: ShowPhase(static_cast<int>(wParam), lParam); return 0;
    case WM_LOG_FILE_FAILED: {
      char text[300];
      FormatLogFileFailedText(static_cast<unsigned>(wParam), text, sizeof text);
      // The plain console shows the list's line that names the file; JSON has it as an event.
      if (g_state.json) JsonLogFileFailed(g_szLogFilePath, static_cast<unsigned>(wParam), text);
      return 0;
    }
    case WM_CONSOLE_NOTICE: ShowNotice(lParam); return 0;
    case WM_CONSOLE_STOP: OnStopRequest(static_cast<DWORD>(wParam)); return 0;
    case WM_UPDATE_DONE:
      if (g_state.stopping) return 1;
      ShowQueuedNotices(window);
      ShowQueuedPhases(window);
      PrintQueuedLogLines(window);
      g_state.phase = UPDATE_PHASE_NONE;
      KeyView key;
      TakeKeyView(&key);
      if (g_state.json) {
        JsonCompleted(key);
      } else {
        ClosePhaseLine();
        std::printf("%s\n%s\n%s\n", ShownText(UPDATE_COMPLETED_TEXT).c_str(), ShownText(key.bootloaderText).c_str(),
                    ShownText(key.firmwareText).c_str());
      }
      g_state.updating = false;
      Finish(EXIT_DONE);
      return 1;
    case WM_UPDATE_FAILED:
    case WM_KEY_ALREADY_UPDATED: {
      if (g_state.stopping) return 1;
      ShowQueuedNotices(window);
      ShowQueuedPhases(window);
      PrintQueuedLogLines(window);
      char text[1000];
      FormatUpdateFailedText(g_szFailReason, text, sizeof text);
      g_state.phase = UPDATE_PHASE_NONE;
      PrintLine(text);
      if (g_state.json && lParam == WM_KEY_ALREADY_UPDATED) JsonAlreadyUpdated(g_szFailReason, text);
      if (g_state.json && lParam != WM_KEY_ALREADY_UPDATED) {
        JsonFailed(UpdateFailKindName(g_nUpdateFailKind.load()), g_szFailReason, text, g_bKeyMayBeInBootloader.load());
      }
      if (lParam == WM_UPDATE_FAILED && g_bKeyMayBeInBootloader.load()) {
        std::string advice = ShownText(KEY_MAY_BE_IN_BOOTLOADER_TEXT) + ShownText(KEY_REPAIR_BY_CONSOLE_TEXT);
        PrintLine(advice.c_str());
      }
      g_state.updating = false;
      // A key that turned out to run the image already is up to date.
      Finish(lParam == WM_KEY_ALREADY_UPDATED ? EXIT_DONE : EXIT_UPDATE_FAILED);
      return 1;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Every file line of a run names the chosen key by its serial number (by its port while it has
// none), so the story of one key can be read from a log that several runs share.
void TagLogWithChosenKey(const ConsoleOptions &options) {
  if (!options.serial.empty()) {
    SetLogKeyTag(options.serial.c_str());
    return;
  }
  if (options.port == 0) return;
  char tag[LOG_KEY_TAG_SIZE + 1];
  std::snprintf(tag, sizeof tag, "COM %d", options.port);
  PortList *list = PortListCreate();
  if (list != nullptr) {
    EnumeratePorts(list);
    const char *serial = PortListKeySerial(list, options.port);
    if (serial[0] != '\0') std::snprintf(tag, sizeof tag, "%s", serial);
    free(list);
  }
  SetLogKeyTag(tag);
}

}  // namespace

int main(int argc, char **argv) {
  Win32RestrictDllSearch();
  Win32UseUtf8Console();
  ChooseTextLanguage(nullptr);
  ConsoleOptions options;
  std::string problem;
  if (ParseConsoleOptions(argc, argv, &options, &problem) != 0) {
    std::fprintf(stderr, "%s: %s\n\n%s", argv[0], ShownText(problem.c_str()).c_str(), ConsoleUsage(argv[0]).c_str());
    if (ConsoleArgumentsAskForJson(argc, argv)) JsonUsageError(problem.c_str(), EXIT_USAGE);
    return EXIT_USAGE;
  }
  if (!options.language.empty()) SetTextLanguage(options.language.c_str());
  if (options.help) {
    std::printf("%s", ConsoleUsage(argv[0]).c_str());
    return EXIT_DONE;
  }
  // Before the first line: on Linux this also lets a closed output pipe be a write's error, as on
  // Windows, never the signal that would end the program.
  ConsoleStopRelayInstall();
  if (options.mode != CONSOLE_ONE_KEY) return RunKeyFleet(options, argv[0]);
  g_state.json = options.json;
  g_state.updateWanted = options.updateWanted;
  g_state.timeoutMs = options.waitSeconds * 1000;
  if (!options.serial.empty()) KeySelectionChooseSerial(options.serial.c_str());
  if (options.port != 0) KeySelectionChoosePort(options.port);
  KeySelectionDescribe(g_state.chosenKey, sizeof g_state.chosenKey);
  TagLogWithChosenKey(options);
  g_state.phaseLine = !g_state.json && isatty(fileno(stdout)) != 0;
  uint32_t appType = 0, version = 0;
  GetImageTypeAndVersion(FirmwareImageData(), &appType, &version);
  g_state.imageAppType = static_cast<int>(appType);
  g_state.imageVersion = static_cast<int>(version);
  FormatReleaseText(static_cast<int>(appType), static_cast<int>(version));
  char title[400];
  std::snprintf(title, sizeof title, "%s%s", GetProductTitle(),
                FirmwareImageIsTestImage() ? ShownText(TEST_BUILD_NOTE).c_str() : "");
  PrintLine(title);

  BuildUserPaths();
  ResetKeyView();
  InitSerialPorts();

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ConsoleWndProc;
  windowClass.lpszClassName = "ConsoleMainWindow";
  RegisterClassExA(&windowClass);
  // Message-only: the console needs no display (Windows without a desktop, Wine without X).
  HWND window = CreateWindowExA(0, "ConsoleMainWindow", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetTimer(window, CHECK_TIMER_ID, CHECK_PERIOD_MS, nullptr);
  g_consoleWindow.store(window);
  SetUserNoticeHandler(ConsoleNotice);
  ConsoleStopRelayTo(window);
  StartLogger(g_szLogFilePath, window);
  char logLine[1100];
  std::snprintf(logLine, sizeof logLine, N_("Log file: %s"), g_szLogFilePath);
  PrintLine(logLine);
  if (g_state.json)
    JsonStart(GetProductTitle(), g_state.imageVersion, g_state.imageAppType, FirmwareImageIsTestImage(),
              g_szLogFilePath);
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
  ShowQueuedNotices(window);
  if (g_state.json) JsonExit(g_state.exitCode);
  std::fflush(stdout);
  g_consoleWindow.store(nullptr);
  DestroyWindow(window);
  ConsoleStopRelayFinished();
  return g_state.exitCode;
}
