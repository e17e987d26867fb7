// The logger's worker: a hidden window whose thread appends each line to the log file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/file.h"
#include "logging/logger.h"
#include "logging/logger_objects.h"
#include "logging/logger_worker.h"
#include "win32/kernel.h"

#define LOG_FILE_OPEN_FLAGS (CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyWrite)
static_assert(LOG_FILE_OPEN_FLAGS == 0x3021, "the log file's open flags");

LoggerWorker g_LoggerWorker;

namespace {
constexpr DWORD kSharedFileWaitMs = 2000;
constexpr DWORD kSharedFileRetryMs = 3;
}  // namespace

void LoggerWorker::SetLogFilePath(const char *path) {
  std::lock_guard<std::mutex> guard(m_writeLock);
  memset(m_szLogFilePath, 0, sizeof m_szLogFilePath);
  // A cut path would name another file; a path too long to keep leaves file logging off.
  if (strlen(path) < sizeof m_szLogFilePath) strcpy(m_szLogFilePath, path);
}

void LoggerWorker::AppendLine(const char *line) {
  {
    std::lock_guard<std::mutex> guard(m_writeLock);
    if (m_bStopped) return;
  }
  // Opened and closed per line: the file is complete up to the last line even after a crash,
  // and readable while the program runs. Opened without the write lock, which Stop waits on: an
  // open may take its time, a write of one line does not.
  CStdioFile file;
  // Programs updating other keys append to the same file, each holding it for one line: their
  // turn comes within milliseconds.
  DWORD start = GetTickCount();
  while (!file.Open(m_szLogFilePath, LOG_FILE_OPEN_FLAGS)) {
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION || GetTickCount() - start >= kSharedFileWaitMs) {
      TellFileFailure(error);
      return;
    }
    Sleep(kSharedFileRetryMs);
  }
  std::lock_guard<std::mutex> guard(m_writeLock);
  if (m_bStopped) return;
  file.SeekToEnd();
  // Line and line feed in one write, so no reader ever sees half a line.
  char whole[LOG_LINE_SIZE + 1];
  size_t length = strnlen(line, LOG_LINE_SIZE - 1);
  memcpy(whole, line, length);
  whole[length] = '\n';
  if (!file.Write(whole, static_cast<UINT>(length + 1))) TellFileFailure(GetLastError());
  file.Close();
}

// The line is dropped and the program goes on; the user learns once that the file misses lines.
void LoggerWorker::TellFileFailure(DWORD error) {
  if (m_bFileFailureTold) return;
  m_bFileFailureTold = true;
  char text[LOG_PATH_SIZE + 200];
  snprintf(text, sizeof text, "The log file %s cannot be written (error %u); its lines are shown here only.",
           m_szLogFilePath[0] != '\0' ? m_szLogFilePath : "(none)", static_cast<unsigned>(error));
  LogText(LOG_TO_LIST | LOG_TIME, text);
  // The list may be hidden; its window decides where else to say it.
  HWND list = g_Logger.m_hListWindow;
  if (list != nullptr) PostMessageA(list, WM_LOG_FILE_FAILED, static_cast<WPARAM>(error), 0);
}

void LoggerWorker::Stop() {
  HWND window = m_hWindow.exchange(nullptr);
  if (window != nullptr) SendMessageA(window, WM_DESTROY, 0, 0);
  if (m_hKeepAliveThread != nullptr) {
    m_bRun = false;
    Sleep(255);
    HANDLE thread = m_hKeepAliveThread;
    m_hKeepAliveThread = nullptr;
    if (WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeThread(thread, &code);
      TerminateThread(thread, code);
    }
    CloseHandle(thread);
  }
  if (m_hWindowThread != nullptr) {
    HANDLE thread = m_hWindowThread;
    m_hWindowThread = nullptr;
    // The thread takes its quit only once every line posted before it is written.
    WaitForSingleObject(thread, 5000);
    {
      // Waits for a line being written to be whole; lines not begun by now are lost.
      std::lock_guard<std::mutex> guard(m_writeLock);
      m_bStopped = true;
    }
    CloseHandle(thread);
  }
}

LRESULT CALLBACK LoggerWorkerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *worker = reinterpret_cast<LoggerWorker *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (worker == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_LOG_LINE:
      if (lParam == 0) return 0;
      worker->AppendLine(reinterpret_cast<const char *>(lParam));
      free(reinterpret_cast<void *>(lParam));
      return 0;
    case WM_LOG_FILE_PATH:
      if (lParam != 0) worker->SetLogFilePath(reinterpret_cast<const char *>(lParam));
      return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

DWORD WINAPI LoggerWindowThread(LPVOID parameter) {
  auto *worker = static_cast<LoggerWorker *>(parameter);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = LoggerWorkerWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = LOGGER_WINDOW_CLASS;
  if (RegisterClassExA(&windowClass) == 0) return 1;
  HWND window = CreateWindowExA(0, LOGGER_WINDOW_CLASS, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 500, 100,
                                HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  // Attached before the handle is published, so no line can reach the window unhandled.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(worker));
  worker->m_hWindow = window;
  ShowWindow(window, SW_HIDE);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.message == WM_QUIT ? static_cast<DWORD>(message.wParam) : 0;
}

DWORD WINAPI LoggerKeepAliveThread(LPVOID parameter) {
  auto *worker = static_cast<LoggerWorker *>(parameter);
  while (worker->m_bRun) Sleep(100);
  return 0;
}
