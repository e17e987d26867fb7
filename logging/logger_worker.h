// The logger's worker: a hidden window whose thread appends each line to the log file, and a
// keep-alive thread. Only the logger and its tests use this header.
#pragma once
#include <atomic>
#include <mutex>

#include "win32/types.h"
#include "win32/window.h"

#define LOG_LINE_SIZE 2000
#define LOG_PATH_SIZE 260
#define LOGGER_WINDOW_CLASS "LoggerWorkerThreadClass"

class LoggerWorker {
 public:
  // At process exit: queued lines get their chance to be written, then the threads end.
  ~LoggerWorker() { Stop(); }
  void Stop();
  // Appends one line to the log file; called on the window thread only.
  void AppendLine(const char *line);
  void SetLogFilePath(const char *path);
  void TellFileFailure(DWORD error);

  std::atomic<HWND> m_hWindow{nullptr};
  HANDLE m_hWindowThread = nullptr;
  HANDLE m_hKeepAliveThread = nullptr;
  std::atomic<bool> m_bRun{false};
  char m_szLogFilePath[LOG_PATH_SIZE] = {};

 private:
  // Held only while one line is written (never across the file's open), so Stop can let a begun
  // line finish and then bar the next one; never held anywhere else.
  std::mutex m_writeLock;
  bool m_bStopped = false;
  // The list is told once that the file takes no more lines.
  bool m_bFileFailureTold = false;
};

extern LoggerWorker g_LoggerWorker;

DWORD WINAPI LoggerWindowThread(LPVOID parameter);
DWORD WINAPI LoggerKeepAliveThread(LPVOID parameter);
LRESULT CALLBACK LoggerWorkerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
