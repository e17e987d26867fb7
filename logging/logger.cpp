// Logging calls: cut the text into lines, stamp each, and post a copy to each destination.
// Callers never block on the file and never take a lock.
#include "logging/logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "logging/logger_objects.h"
#include "logging/logger_test_seams.h"
#include "win32/kernel.h"

CLogger g_Logger;

namespace {

// The logger's own copy of the path, alive for the whole process, so the worker never reads a
// caller's buffer that may have changed.
char s_szStartPath[1000];

constexpr DWORD kStartPauseMs = 2000;
std::atomic<bool> s_shortStartPause{false};

// The worker gets its time to create its window; tests end the pause once the window is there.
void StartPause() {
  if (!s_shortStartPause.load()) {
    Sleep(kStartPauseMs);
    return;
  }
  DWORD start = GetTickCount();
  while (g_LoggerWorker.m_hWindow == nullptr && GetTickCount() - start < kStartPauseMs) Sleep(1);
}

size_t WritePrefix(unsigned flags, char *line) {
  if ((flags & (LOG_DATE | LOG_TIME | LOG_TIME_MS)) == 0) return 0;
  SYSTEMTIME now;
  GetLocalTime(&now);
  size_t length = 0;
  if (flags & LOG_DATE)
    length += snprintf(line + length, LOG_LINE_SIZE - length, "%02d/%02d/%04d ", now.wMonth, now.wDay, now.wYear);
  if (flags & LOG_TIME)
    length += snprintf(line + length, LOG_LINE_SIZE - length, "%02d:%02d:%02d ", now.wHour, now.wMinute, now.wSecond);
  if (flags & LOG_TIME_MS)
    length += snprintf(line + length, LOG_LINE_SIZE - length, "%02d:%02d:%02d:%03d ", now.wHour, now.wMinute,
                       now.wSecond, now.wMilliseconds);
  return length;
}

void Deliver(HWND target, const char *line) {
  if (target == nullptr) return;  // a null window would post to whichever thread logs
  char *block = static_cast<char *>(malloc(LOG_LINE_SIZE));
  if (block == nullptr) return;
  memset(block, 0, LOG_LINE_SIZE);
  memcpy(block, line, strnlen(line, LOG_LINE_SIZE - 1));
  if (!PostMessageA(target, WM_LOG_LINE, 0, reinterpret_cast<LPARAM>(block))) free(block);
}

// The key's name in file lines: written once before any thread logs, then only read.
char s_szKeyTag[LOG_KEY_TAG_SIZE + 3];
std::atomic<bool> s_keyTagSet{false};

// A file line names the key after its time stamp ("prefix length" characters), where a filter
// finds it on every line of a run.
void EmitLine(unsigned flags, const char *line, size_t prefixLength) {
  if (flags & LOG_TO_LIST) Deliver(g_Logger.m_hListWindow, line);
  if ((flags & LOG_TO_FILE) == 0) return;
  if (!s_keyTagSet.load(std::memory_order_acquire)) {
    Deliver(g_LoggerWorker.m_hWindow, line);
    return;
  }
  char tagged[LOG_LINE_SIZE];
  snprintf(tagged, sizeof tagged, "%.*s%s%s", static_cast<int>(prefixLength), line, s_szKeyTag, line + prefixLength);
  Deliver(g_LoggerWorker.m_hWindow, tagged);
}

}  // namespace

size_t LogLineStampLength(const char *line) {
  if (line == nullptr) return 0;
  // Each part as WritePrefix writes it: 'd' a digit, any other character itself.
  auto matches = [line](size_t at, const char *shape) {
    for (size_t i = 0; shape[i] != '\0'; ++i) {
      char c = line[at + i];
      if (c == '\0' || (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i])) return false;
    }
    return true;
  };
  size_t length = 0;
  if (matches(length, "dd/dd/dddd ")) length += 11;
  if (matches(length, "dd:dd:dd:ddd "))
    length += 13;
  else if (matches(length, "dd:dd:dd "))
    length += 9;
  return length;
}

void LogText(unsigned flags, const char *text) {
  if (!g_Logger.m_bEnabled || text == nullptr) return;
  char line[LOG_LINE_SIZE];
  memset(line, 0, sizeof line);
  size_t prefixLength = WritePrefix(flags, line);
  size_t length = prefixLength;
  for (const char *p = text; *p != '\0'; ++p) {
    if (*p == '\r' || *p == '\n') {
      EmitLine(flags, line, prefixLength);
      memset(line, 0, sizeof line);
      prefixLength = WritePrefix(flags, line);
      length = prefixLength;
    } else if (length < LOG_LINE_SIZE - 1) {
      line[length++] = *p;
    }
  }
  EmitLine(flags, line, prefixLength);
}

int SetLogKeyTag(const char *keyName) {
  if (keyName == nullptr || keyName[0] == '\0' || strlen(keyName) > LOG_KEY_TAG_SIZE) return -1;
  if (s_keyTagSet.load()) return -2;
  snprintf(s_szKeyTag, sizeof s_szKeyTag, "[%s] ", keyName);
  s_keyTagSet.store(true, std::memory_order_release);
  return 0;
}

void LogFormat(unsigned flags, const char *format, ...) {
  if (format == nullptr) return;
  char *text = static_cast<char *>(calloc(LOG_LINE_SIZE, 1));
  if (text == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, LOG_LINE_SIZE, format, arguments);
  va_end(arguments);
  LogText(flags, text);
  free(text);
}

int StartLogger(const char *logFilePath, HWND listWindow) {
  g_Logger.m_hListWindow = listWindow;
  if (logFilePath == nullptr || logFilePath[0] == '\0') return -2;
  snprintf(s_szStartPath, sizeof s_szStartPath, "%s", logFilePath);
  if (strlen(logFilePath) >= sizeof s_szStartPath) s_szStartPath[0] = '\0';  // never a cut path
  g_LoggerWorker.m_bRun = true;
  g_LoggerWorker.m_hWindowThread = CreateThread(nullptr, 0, LoggerWindowThread, &g_LoggerWorker, 0, nullptr);
  g_LoggerWorker.m_hKeepAliveThread = CreateThread(nullptr, 0, LoggerKeepAliveThread, &g_LoggerWorker, 0, nullptr);
  // The caller is held up by these two seconds.
  StartPause();
  HWND worker = g_LoggerWorker.m_hWindow;
  if (worker != nullptr) PostMessageA(worker, WM_LOG_FILE_PATH, 0, reinterpret_cast<LPARAM>(s_szStartPath));
  g_Logger.m_bEnabled = true;
  return 0;
}

void StopLogger() { g_LoggerWorker.Stop(); }

void LoggerShortenStartPause() { s_shortStartPause.store(true); }
