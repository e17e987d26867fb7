// Helpers of the logger tests: a list window on its own thread that keeps every line it gets,
// a temporary folder, and bounded waits for file contents.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/window.h"

class ListWindowCollector {
 public:
  ListWindowCollector();
  ~ListWindowCollector();
  HWND window() const { return m_window; }
  // Every line that arrived before a marker posted now behind all lines logged so far.
  std::vector<std::string> LinesSoFar();
  // The errors of the log-file failures told to the window, as of the last LinesSoFar.
  std::vector<unsigned> FileFailures();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run();
  std::thread m_thread;
  std::mutex m_lock;
  std::condition_variable m_changed;
  HWND m_window = nullptr;
  std::vector<std::string> m_lines;
  std::vector<unsigned> m_fileFailures;
  int m_markersSeen = 0;
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string &path() const { return m_path; }
  std::string File(const std::string &name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

std::string ReadWholeFile(const std::string &path);
// Waits (bounded, generous) until the file holds `text`; returns the whole file.
std::string WaitForFileContaining(const std::string &path, const std::string &text);
// Waits (bounded) until the file holds at least `count` "\r\n" line ends.
std::string WaitForFileLines(const std::string &path, size_t count);
std::vector<std::string> SplitCrLfLines(const std::string &content);
