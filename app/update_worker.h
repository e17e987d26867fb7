// The update worker: polls for keys, probes a new key, publishes its versions for the main
// dialog and runs an update when the dialog asks for one.
#pragma once
#include <atomic>
#include <cstdint>

#include "key/key_connection.h"
#include "win32/types.h"
#include "win32/window.h"

#define WM_START_UPDATE (WM_USER + 2)
#define WM_UPDATE_DONE (WM_USER + 10)
#define WM_UPDATE_FAILED (WM_USER + 11)
#define WM_KEY_ALREADY_UPDATED (WM_USER + 12)

enum WorkerState {
  WORKER_POLLING = 0,
  WORKER_START_REQUESTED = 1,
  WORKER_UPDATING = 2,
};

#define FIRMWARE_BUFFER_SIZE 0x8000

struct UpdateWorker {
  ~UpdateWorker();  // StopUpdateWorker, at process exit

  std::atomic<bool> started;
  HANDLE pollingThread;
  HANDLE windowThread;
  HANDLE windowReadyEvent;
  std::atomic<HWND> window;
  std::atomic<bool> runFlag;
  std::atomic<int> state;  // written by the window thread (polling to start-requested) and the polling thread
  std::atomic<uint8_t *> firmwareBuffer;  // read by tests while the polling thread runs
  int firmwareLength;
  KeyConnection *connection;
  int keyCount;
  int previousKeyCount;
  int keyPort;
  int previousKeyPort;
  int imageVersion;
  int imageAppType;
};

extern UpdateWorker g_updateWorker;

// Published for the main dialog. The polling thread writes texts and versions before the count
// (release), so a reader that sees a new count (acquire) finds the values of that key.
extern std::atomic<int> g_nKeyComPort;
extern std::atomic<int> g_nKeyCount;
extern std::atomic<int> g_nKeyAppVersion;
extern std::atomic<int> g_nKeyAppType;
extern char g_szBootloaderText[1000];
extern char g_szKeyFirmwareText[1000];
extern char g_szFailReason[1000];
extern std::atomic<HWND> g_hMainDlg;
extern int g_nAppTypeBeforeUpdate;

// 0 after starting, -1 when already started.
int StartUpdateWorker();
void StopUpdateWorker();
// -1 when the worker was never started, else 0 (whether or not the message could be sent).
int SendToUpdateWorker(UINT message, WPARAM wParam, LPARAM lParam);
int ReportProgress(uint32_t event, const char *text, uint32_t hardwareType, int32_t bootloaderVersion,
                   int32_t appVersion, int32_t appType, uintptr_t userValue);

// Used by the update run.
void PublishKeyVersions();
void SendToMainDialog(UINT message);
void RunUpdate();
int LoadFirmwareImage();
void ResetUpdate();

// Test seam: makes the next firmware buffer allocation fail.
void UpdateWorkerFailNextAllocation();
