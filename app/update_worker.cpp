// The worker's two threads: the hidden "workerClass" window that takes the dialog's request, and
// the polling thread that finds, probes and updates keys.
#include "app/update_worker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/published_values.h"
#include "app/update_worker_internal.h"
#include "app/worker_test_seams.h"
#include "discovery/port_list.h"
#include "key/versions.h"
#include "logging/logger.h"
#include "serial/port_interface.h"
#include "win32/kernel.h"

UpdateWorker g_updateWorker;

UpdateWorker::~UpdateWorker() { StopUpdateWorker(); }

namespace {

constexpr DWORD kWindowReadyWaitMs = 200;
constexpr DWORD kPollIntervalMs = 55;
constexpr DWORD kProbeSettleMs = 350;
constexpr DWORD kStopWaitMs = 5000;
constexpr const char *kNotReadyText = "ERROR - Tried to start update when update engine wasn't ready";

LRESULT CALLBACK UpdateWorkerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *worker = reinterpret_cast<UpdateWorker *>(GetWindowLongA(window, GWL_USERDATA));
  if (worker == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_USER + 1:
      return 0;
    case WM_START_UPDATE: {
      int expected = WORKER_POLLING;
      if (!worker->state.compare_exchange_strong(expected, WORKER_START_REQUESTED)) {
        LogText(LOG_TO_LIST | LOG_TIME, kNotReadyText);
        LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "%s", kNotReadyText);
      }
      return 0;
    }
    case WM_SERIAL_RX: {
      auto *block = reinterpret_cast<SerialRxBlock *>(lParam);
      if (block == nullptr) return 0;
      if (block->data != nullptr) {
        KeyPortDispatch(block->data, block->length, block->userData);
        free(block->data);
      } else {
        LogText(LOG_TO_LIST | LOG_TIME, "Internal error - got serial rx with empty buffer");
      }
      free(block);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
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
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  worker->window = window;
  SetEvent(worker->windowReadyEvent);
  SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(worker));
  ShowWindow(window, SW_HIDE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<DWORD>(message.wParam);
}

void ForgetAndCloseConnection(UpdateWorker *worker) {
  KeyConnection *connection = worker->connection;
  worker->connection = nullptr;
  if (connection != nullptr) KeyClose(connection);
}

// Restores the published count and port of the poll before a probe that failed.
void PublishPreviousKey(UpdateWorker *worker) {
  g_nKeyComPort.store(worker->previousKeyPort);
  g_nKeyCount.store(worker->previousKeyCount, std::memory_order_release);
}

void Probe(UpdateWorker *worker) {
  ForgetAndCloseConnection(worker);
  Sleep(kProbeSettleMs);
  worker->connection = KeyOpen(worker->keyPort, ReportProgress, 0);
  if (worker->connection == nullptr) {
    PublishPreviousKey(worker);
    return;
  }
  if (KeyQueryVersion(worker->connection) != 0) {
    PublishPreviousKey(worker);
    ForgetAndCloseConnection(worker);
    return;
  }
  LogFormat(LOG_TO_LIST, "REDere Zud 2.0 found on COM %d", worker->keyPort);
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Radio found on COM %d", worker->keyPort);
  PublishKeyVersions();
  g_nKeyComPort.store(worker->keyPort);
  g_nKeyCount.store(worker->keyCount, std::memory_order_release);
  ForgetAndCloseConnection(worker);
}

void Poll(UpdateWorker *worker) {
  worker->previousKeyCount = worker->keyCount;
  worker->previousKeyPort = worker->keyPort;
  PortList *list = PortListCreate();
  if (list != nullptr) {
    EnumeratePorts(list);
    worker->keyPort = PortListLowestKeyPort(list);
    worker->keyCount = PortListCountKeys(list);
    free(list);
  }
  bool probeDue = worker->keyCount == 1 &&
                  (worker->keyPort != worker->previousKeyPort ||
                   (worker->previousKeyCount != 1 && worker->keyPort != 0));
  if (probeDue) Probe(worker);
  else g_nKeyCount.store(worker->keyCount, std::memory_order_release);
  UpdateWorkerCountPoll();
  Sleep(kPollIntervalMs);
}

DWORD WINAPI UpdateWorkerThread(LPVOID parameter) {
  auto *worker = static_cast<UpdateWorker *>(parameter);
  if (WaitForSingleObject(worker->windowReadyEvent, kWindowReadyWaitMs) != WAIT_OBJECT_0) return static_cast<DWORD>(-1);
  while (worker->runFlag.load()) {
    switch (worker->state.load()) {
      case WORKER_POLLING:
        Poll(worker);
        break;
      case WORKER_START_REQUESTED:
        LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Getting ready to start update.");
        worker->state.store(WORKER_UPDATING);
        RunUpdate();
        break;
      case WORKER_UPDATING:
        RunUpdate();
        break;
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
  ResetEvent(worker->windowReadyEvent);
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
  if (WaitForSingleObject(worker->windowReadyEvent, kWindowReadyWaitMs) == WAIT_OBJECT_0) {
    SendMessageA(worker->window.load(), message, wParam, lParam);
  }
  return 0;
}

void SendToMainDialog(UINT message) {
  HWND dialog = g_hMainDlg.load();
  if (dialog != nullptr) SendMessageA(dialog, message, 0, static_cast<LPARAM>(message));
}

int ReportProgress(uint32_t event, const char *text, uint32_t, int32_t, int32_t, int32_t, uintptr_t) {
  if (text == nullptr) text = "";
  switch (event) {
    case 110:
    case 111:
    case KEY_EVT_INFO:
    case 114:
    case KEY_EVT_REBOOT_APP:
    case 116:
      LogText(LOG_TO_LIST | LOG_TIME, text);
      break;
    case KEY_EVT_FLASH:
      if (std::strstr(text, "waiting on response to flash write command") == nullptr) LogText(LOG_TO_LIST | LOG_TIME, text);
      break;
    // The engine's verdict is only logged: the update run sends the dialog its one outcome
    // message afterwards, with the reason that belongs to it. A probe sends nothing at all.
    case KEY_EVT_DONE:
      if (text[0] != '\0') LogText(LOG_TO_LIST | LOG_TIME, text);
      break;
    case KEY_EVT_ERROR:
      LogText(LOG_TO_LIST | LOG_TIME, text);
      break;
    default:
      break;
  }
  return 0;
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

  std::memset(g_szBootloaderText, 0, sizeof(g_szBootloaderText));
  std::snprintf(g_szBootloaderText, sizeof(g_szBootloaderText), "Bootloader version %d.%d%s", bootMajor, bootMinor,
                bootEng ? "eng" : "");
  std::memset(g_szKeyFirmwareText, 0, sizeof(g_szKeyFirmwareText));
  std::snprintf(g_szKeyFirmwareText, sizeof(g_szKeyFirmwareText), "%s version %d.%d%s", AppTypeName(appType), appMajor,
                appMinor, appEng ? "eng" : "");

  LogFormat(LOG_TO_LIST, "Radio is currently running : %s", AppTypeName(appType));
  LogFormat(LOG_TO_LIST, "HW type 0x%04X  Bootloader ver. 0x%04X  App ver. 0x%04X", hardwareType,
            static_cast<unsigned>(bootloader), static_cast<unsigned>(application));
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key (HW type 0x%04X) has %s", hardwareType, g_szBootloaderText);
  LogFormat(LOG_TO_FILE | LOG_TIME | LOG_DATE, "Key is currently running : %s", g_szKeyFirmwareText);
  g_nKeyAppType.store(appType);
  g_nKeyAppVersion.store(application);
}
