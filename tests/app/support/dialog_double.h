// Stands in for the main dialog: a hidden window on its own thread that is the logger's list
// window and g_hMainDlg, and records what the worker sends with the published values at that
// moment, exactly what the real dialog would see.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/types.h"

struct DialogEvent {
  UINT message;
  LPARAM lParam;
  std::string failReason;
  int keyCount;
  int keyComPort;
  int appVersion;
  int appType;
  std::string bootloaderText;
  std::string firmwareText;
  std::string failDetail;  // the line the dialog shows under a failed status
};

class DialogDouble {
 public:
  DialogDouble();
  ~DialogDouble();

  HWND window() const { return m_window; }
  // Waits until an update run that sent something is over (or the time ran out); returns every
  // message recorded so far.
  std::vector<DialogEvent> waitForOutcome(int timeoutMs);
  std::vector<DialogEvent> events();
  // Forgets the messages and list lines recorded so far.
  void clear();
  std::vector<std::string> listLines();
  // True once a list line containing the text arrived within the time.
  bool waitForListLine(const std::string &text, int timeoutMs);

  // Called on the dialog thread.
  void record(UINT message, LPARAM lParam);
  void addListLine(const char *line);

 private:
  std::thread m_thread;
  HWND m_window = nullptr;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<DialogEvent> m_events;
  std::vector<std::string> m_lines;
};
