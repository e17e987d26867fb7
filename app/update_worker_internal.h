// The worker's own record and the calls of update_worker.cpp (the threads, the probe, progress
// reports) that the update run (app/update_run.h) shares. Clients use app/update_worker.h.
#pragma once
#include <atomic>
#include <cstdint>

#include "key/key_connection.h"
#include "win32/types.h"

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
  // The last probe's failure (a ProbeFailure) and when it was tried, for the retry and so that a
  // cause is logged once, not at every retry.
  int probeFailure;
  char probeFailText[300];
  DWORD probeTick;
  // COM numbers whose device node the log file has named.
  bool comNodeLogged[10000];
  // The key's USB serial number from the last discovery pass, "" when it has none.
  char keySerial[128];
  // What the engine reported last in this run (polling thread only), for the outcome's log line,
  // and whether it got as far as writing: a failure after that may leave the key in its bootloader.
  char lastStep[200];
  char lastError[300];
  bool writeBegan;
};

extern UpdateWorker g_updateWorker;
// The progress callback of every KeyOpen: it only logs; the dialog hears of a run's outcome
// from the run alone.
int ReportProgress(uint32_t event, const char *text, uint32_t hardwareType, int32_t bootloaderVersion,
                   int32_t appVersion, int32_t appType, uintptr_t userValue);
void PublishKeyVersions();
// A line of the run for the list (with its time) and the file (with date and time) alike.
void LogRunLine(const char *text);
void LogRunLineFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Closes the worker's connection to the key, if any, and forgets it.
void ForgetAndCloseConnection(UpdateWorker *worker);
// Sends with SendMessageA, lParam = message, and only while g_hMainDlg is set.
void SendToMainDialog(UINT message);
