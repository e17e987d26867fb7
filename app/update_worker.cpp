// The worker's two threads: the hidden "workerClass" window that takes the dialog's request, and
// the polling thread that finds, probes and updates keys.
#include "app/update_worker.h"
#include "language/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/key_view.h"
#include "app/probe_failure.h"
#include "app/published_values.h"
#include "app/update_phase.h"
#include "app/update_run.h"
#include "app/update_worker_internal.h"
#include "app/worker_test_seams.h"
#include "discovery/com_port_node.h"
#include "discovery/port_list.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "win32/comm.h"
#include "win32/extensions.h"
#include "win32/kernel.h"

UpdateWorker g_updateWorker;

UpdateWorker::~UpdateWorker() { StopUpdateWorker(); }

namespace {

constexpr DWORD kWindowReadyWaitMs = 200;
constexpr DWORD kPollIntervalMs = 55;
constexpr DWORD kProbeSettleMs = 350;
constexpr DWORD kStopWaitMs = 5000;
constexpr const char *kNotReadyText = N_("ERROR - Tried to start update when update engine wasn't ready");

LRESULT CALLBACK UpdateWorkerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *worker = reinterpret_cast<UpdateWorker *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (worker == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_START_UPDATE: {
      // 1 tells the sender the request was taken; a refused or lost one answers 0.
      int expected = WORKER_POLLING;
      if (!worker->state.compare_exchange_strong(expected, WORKER_START_REQUESTED)) {
        LogText(LOG_TO_LIST | LOG_TIME, kNotReadyText);
        LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "%s", kNotReadyText);
        return 0;
      }
      UpdateWorkerHoldStartReply();
      return 1;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

DWORD WINAPI UpdateWorkerWindowThread(LPVOID parameter) {
  auto *worker = static_cast<UpdateWorker *>(parameter);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = UpdateWorkerWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = "workerClass";
  if (RegisterClassExA(&windowClass) == 0) return 1;
  HWND window = CreateWindowExA(0, "workerClass", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 500, 100,
                                HWND_MESSAGE, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  worker->window = window;
  SetEvent(worker->windowReadyEvent);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(worker));
  ShowWindow(window, SW_HIDE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<DWORD>(message.wParam);
}

// A probe's first attempt logs what the engine reports; its retries add nothing to the list but
// a change of cause.
int ReportRetryProgress(uint32_t, const char *, uint32_t, int32_t, int32_t, int32_t, uintptr_t) { return 0; }

int ProbeFailureFromHost(const HostOpenFailure &host) {
  switch (host.reason) {
    case HOST_REASON_PERMISSION: return PROBE_NO_PERMISSION;
    case HOST_REASON_BUSY: return PROBE_PORT_BUSY;
    case HOST_REASON_NOT_A_PORT: return PROBE_NOT_A_PORT;
    default: return PROBE_OPEN_FAILED;
  }
}

// The key is counted, with its port and why it cannot be used: never with another key's values.
void PublishProbeFailure(UpdateWorker *worker, int failure, const HostOpenFailure &host) {
  char devicePath[HOST_PATH_SIZE] = {};
  if (host.devicePath[0] != '\0') {
    snprintf(devicePath, sizeof devicePath, "%s", host.devicePath);
  } else {
    ComPortDeviceNode(worker->keyPort, devicePath, sizeof devicePath);
  }
  ProbeFailureReport report{failure,        worker->keyPort, devicePath,        host.holder,
                            host.hostError, host.win32Error, host.likelyHolder, host.hostText};
  ProbeFailureTexts texts;
  DescribeProbeFailure(&report, &texts);
  bool changed = worker->probeFailure != failure || strcmp(worker->probeFailText, texts.status) != 0;
  if (changed) {
    LogText(LOG_TO_LIST | LOG_TIME, texts.detail);
    LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, texts.log);
    snprintf(worker->probeFailText, sizeof worker->probeFailText, "%s", texts.status);
    worker->probeFailure = failure;
  }
  // Only a changed cause counts as a new text: a front end shows it once.
  PublishKeyPresence(worker->keyCount, worker->keyPort, failure, changed ? texts.status : nullptr);
}

// Support tells keys apart by their serial number, and the COM number by its device node.
void LogKeyIdentity(const UpdateWorker *worker) {
  char node[HOST_PATH_SIZE + 2] = {};
  if (ComPortDeviceNode(worker->keyPort, node, sizeof node) == 0) snprintf(node, sizeof node, "%s", "unknown");
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key on COM %d: USB serial number %s, device node %s", worker->keyPort,
            worker->keySerial[0] != '\0' ? worker->keySerial : "none", node);
}

void Probe(UpdateWorker *worker, bool retry) {
  ForgetAndCloseConnection(worker);
  if (!retry) Sleep(kProbeSettleMs);
  worker->probeTick = GetTickCount();
  worker->connection = KeyOpen(worker->keyPort, retry ? ReportRetryProgress : ReportProgress, 0);
  if (worker->connection == nullptr) {
    HostOpenFailure host;
    Win32GetLastOpenFailure(&host);
    PublishProbeFailure(worker, ProbeFailureFromHost(host), host);
    return;
  }
  if (KeyQueryVersion(worker->connection) != 0) {
    ForgetAndCloseConnection(worker);
    HostOpenFailure none{};
    PublishProbeFailure(worker, PROBE_NO_ANSWER, none);
    return;
  }
  if (worker->probeFailure != PROBE_SUCCEEDED) {
    LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key on COM %d answers now", worker->keyPort);
  }
  worker->probeFailure = PROBE_SUCCEEDED;
  worker->probeFailText[0] = '\0';
  LogFormat(LOG_TO_LIST, N_("REDere Zud 2.0 found on COM %d"), worker->keyPort);
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Radio found on COM %d", worker->keyPort);
  LogKeyIdentity(worker);
  PublishKeyVersions();
  PublishKeyPresence(worker->keyCount, worker->keyPort, PROBE_SUCCEEDED, nullptr);
  ForgetAndCloseConnection(worker);
}

// COM numbers mean nothing on this host: the log says once which device node each one is.
void LogNewComNodes(UpdateWorker *worker, const PortList *list) {
  for (int i = 0; i < PORT_LIST_CAPACITY && list->entries[i].inUse; ++i) {
    int number = list->entries[i].portNumber;
    if (number <= 0 || number >= static_cast<int>(sizeof worker->comNodeLogged) || worker->comNodeLogged[number]) {
      continue;
    }
    char node[HOST_PATH_SIZE + 2] = {};
    if (ComPortDeviceNode(number, node, sizeof node) == 0) continue;
    worker->comNodeLogged[number] = true;
    LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "COM %d is %s", number, node);
  }
}

void Poll(UpdateWorker *worker) {
  worker->previousKeyCount = worker->keyCount;
  worker->previousKeyPort = worker->keyPort;
  PortList *list = PortListCreate();
  if (list != nullptr) {
    EnumeratePorts(list);
    worker->keyPort = PortListLowestKeyPort(list);
    worker->keyCount = PortListCountKeys(list);
    snprintf(worker->keySerial, sizeof worker->keySerial, "%s", PortListKeySerial(list, worker->keyPort));
    LogNewComNodes(worker, list);
    free(list);
  }
  // A key that leaves is a new key when it comes back: its failure is told again.
  if (worker->keyCount != 1 || worker->keyPort != worker->previousKeyPort) {
    worker->probeFailure = PROBE_SUCCEEDED;
    worker->probeFailText[0] = '\0';
  }
  bool probeDue = worker->keyCount == 1 && (worker->keyPort != worker->previousKeyPort ||
                                            (worker->previousKeyCount != 1 && worker->keyPort != 0));
  bool retryDue = !probeDue && worker->keyCount == 1 && worker->keyPort != 0 &&
                  g_nKeyProbeFailure.load() != PROBE_SUCCEEDED && GetTickCount() - worker->probeTick >= PROBE_RETRY_MS;
  if (probeDue || retryDue) {
    Probe(worker, retryDue);
  } else {
    PublishKeyCount(worker->keyCount);
  }
  UpdateWorkerCountPoll();
  Sleep(kPollIntervalMs);
}

DWORD WINAPI UpdateWorkerThread(LPVOID parameter) {
  auto *worker = static_cast<UpdateWorker *>(parameter);
  if (WaitForSingleObject(worker->windowReadyEvent, kWindowReadyWaitMs) != WAIT_OBJECT_0) return static_cast<DWORD>(-1);
  while (worker->runFlag.load()) {
    switch (worker->state.load()) {
      case WORKER_POLLING: Poll(worker); break;
      case WORKER_START_REQUESTED:
        LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Getting ready to start update.");
        worker->state.store(WORKER_UPDATING);
        RunUpdate();
        break;
      case WORKER_UPDATING: RunUpdate(); break;
    }
  }
  return 0;
}

}  // namespace

int StartUpdateWorker() {
  UpdateWorker *worker = &g_updateWorker;
  if (worker->started.load()) return -1;
  worker->runFlag.store(true);
  worker->windowReadyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  worker->windowThread = CreateThread(nullptr, 0, UpdateWorkerWindowThread, worker, 0, nullptr);
  worker->pollingThread = CreateThread(nullptr, 0, UpdateWorkerThread, worker, 0, nullptr);
  worker->started.store(true);
  return 0;
}

void StopUpdateWorker() {
  UpdateWorker *worker = &g_updateWorker;
  // Called explicitly at exit and again by the static object's destructor.
  if (!worker->started.exchange(false)) return;
  worker->runFlag.store(false);
  if (worker->pollingThread != nullptr) {
    WaitForSingleObject(worker->pollingThread, kStopWaitMs);
    DWORD code = 0;
    GetExitCodeThread(worker->pollingThread, &code);
    CloseHandle(worker->pollingThread);
    worker->pollingThread = nullptr;
  }
  if (worker->windowThread != nullptr) {
    DWORD code = 0;
    GetExitCodeThread(worker->windowThread, &code);
    TerminateThread(worker->windowThread, code);
    CloseHandle(worker->windowThread);
    worker->windowThread = nullptr;
  }
}

int SendToUpdateWorker(UINT message, WPARAM wParam, LPARAM lParam) {
  UpdateWorker *worker = &g_updateWorker;
  if (!worker->started.load()) return -1;
  if (WaitForSingleObject(worker->windowReadyEvent, kWindowReadyWaitMs) != WAIT_OBJECT_0) return -2;
  // A window that is gone, or whose thread ended meanwhile, answers 0 as a refusal does.
  return SendMessageA(worker->window.load(), message, wParam, lParam) != 0 ? 0 : -2;
}

void SendToMainDialog(UINT message) {
  HWND dialog = g_hMainDlg.load();
  if (dialog != nullptr) SendMessageA(dialog, message, 0, static_cast<LPARAM>(message));
  UpdateWorkerOutcomeSent();
}

namespace {

void NoteStep(const char *text) {
  if (std::strncmp(text, "Caution", 7) == 0) return;
  std::snprintf(g_updateWorker.lastStep, sizeof g_updateWorker.lastStep, "%s", text);
}

}  // namespace

int ReportProgress(uint32_t event, const char *text, uint32_t, int32_t, int32_t, int32_t, uintptr_t) {
  if (text == nullptr) text = "";
  NoteUpdatePhaseEvent(event, text);
  switch (event) {
    // The steps other engines report are logged as this one's are: kept on purpose, as the
    // worker's contract with an engine lists them.
    case KEY_EVT_STEP_110:
    case KEY_EVT_STEP_111:
    case KEY_EVT_INFO:
    case KEY_EVT_STEP_114:
    case KEY_EVT_REBOOT_APP:
    case KEY_EVT_STEP_116:
      LogRunLine(text);
      NoteStep(text);
      break;
    case KEY_EVT_FLASH:
      g_updateWorker.writeBegan = true;
      NoteStep(text);
      // The list skips the wait's own line; the file keeps it, as the step a hang stops at.
      if (std::strstr(text, "waiting on response to flash write command") == nullptr) {
        LogRunLine(text);
      } else {
        LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, text);
      }
      break;
    // The engine's verdict is only logged: the update run sends the dialog its one outcome
    // message afterwards, with the reason that belongs to it. A probe sends nothing at all.
    case KEY_EVT_DONE:
      if (text[0] != '\0') LogRunLine(text);
      break;
    case KEY_EVT_ERROR:
      LogRunLine(text);
      std::snprintf(g_updateWorker.lastError, sizeof g_updateWorker.lastError, "%s", text);
      break;
    default: break;
  }
  return 0;
}

void ForgetAndCloseConnection(UpdateWorker *worker) {
  KeyConnection *connection = worker->connection;
  worker->connection = nullptr;
  if (connection != nullptr) KeyClose(connection);
}

// Every line the engine puts in the list goes to the file too, so that the log alone tells
// which step a run reached and why it stopped.
void LogRunLine(const char *text) {
  LogText(LOG_TO_LIST | LOG_TIME, text);
  LogText(LOG_TO_FILE | LOG_TIME | LOG_DATE, text);
}

void LogRunLineFormat(const char *format, ...) {
  char text[1000];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  LogRunLine(text);
}

void PublishKeyVersions() {
  KeyConnection *connection = g_updateWorker.connection;
  int32_t bootloader = KeyGetBootloaderVersion(connection);
  int32_t application = KeyGetAppVersion(connection);
  int32_t appType = KeyGetAppType(connection);
  uint32_t hardwareType = KeyGetHardwareType(connection);
  int bootMajor = 0, bootMinor = 0, bootEng = 0, appMajor = 0, appMinor = 0, appEng = 0;
  SplitVersion(static_cast<uint32_t>(bootloader), &bootMajor, &bootMinor, &bootEng);
  SplitVersion(static_cast<uint32_t>(application), &appMajor, &appMinor, &appEng);

  char bootloaderNumber[32], applicationNumber[32];
  FormatVersionNumber(static_cast<uint32_t>(bootloader), bootloaderNumber, sizeof bootloaderNumber);
  FormatVersionNumber(static_cast<uint32_t>(application), applicationNumber, sizeof applicationNumber);
  char bootloaderText[KEY_VIEW_TEXT_SIZE], firmwareText[KEY_VIEW_TEXT_SIZE];
  std::snprintf(bootloaderText, sizeof bootloaderText, N_("Bootloader version %s"), bootloaderNumber);
  std::snprintf(firmwareText, sizeof firmwareText, N_("%s version %s"), AppTypeName(appType), applicationNumber);

  LogFormat(LOG_TO_LIST, N_("Radio is currently running : %s"), AppTypeName(appType));
  LogFormat(LOG_TO_LIST, N_("HW type 0x%04X  Bootloader ver. 0x%04X  App ver. 0x%04X"), hardwareType,
            static_cast<unsigned>(bootloader), static_cast<unsigned>(application));
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key (HW type 0x%04X) has %s", hardwareType, bootloaderText);
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key is currently running : %s", firmwareText);
  PublishKeyVersionsOf(application, appType, bootloaderText, firmwareText);
}
