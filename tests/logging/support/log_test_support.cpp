/*
 * A hidden window on its own thread collects what the logger posts to it: log lines, whose strings
 * it copies and frees, and log-file failure codes. m_lock guards the window handle, both lists and
 * the marker count, and m_changed wakes waiters when the window exists or a marker is dispatched.
 * LinesSoFar posts a marker behind the queued messages and waits for it, so its copy holds every
 * line posted before the call. TempFolder makes a unique folder and removes it with its contents.
 * The file helpers reread a file until a condition holds or time runs out, and split CRLF text
 * into lines.
 */
#include "logging/support/log_test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logging/logger.h"
#include "logging/logger_test_seams.h"

namespace {
// Every logger test process starts its logger without the fixed two-second pause.
[[maybe_unused]] const bool kShortStartPause = (LoggerShortenStartPause(), true);
// Private message numbers above WM_USER that only this window's procedure handles: a marker for
// LinesSoFar and a request to end the message loop.
constexpr UINT kMarker = WM_USER + 900;
constexpr UINT kQuit = WM_USER + 901;
constexpr const char *kClassName = "TestLogListWindow";
}  // namespace

ListWindowCollector::ListWindowCollector() {
  // The window must be created on the thread that runs its message loop, so Run does both.
  m_thread = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(m_lock);
  // Waits at most 30 seconds; if Run has not published the window by then, m_window stays null.
  m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_window != nullptr; });
}

ListWindowCollector::~ListWindowCollector() {
  // The quit message ends Run's GetMessageA loop, which lets the join below return.
  if (m_window != nullptr) PostMessageA(m_window, kQuit, 0, 0);
  if (m_thread.joinable()) m_thread.join();
}

void ListWindowCollector::Run() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = Procedure;
  windowClass.lpszClassName = kClassName;
  RegisterClassExA(&windowClass);
  // The window has no size, no style and no parent, so it is never shown; it only receives posted
  // messages.
  HWND window = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Lets the static Procedure find this object. Messages dispatched before this line see a null
  // pointer and go to DefWindowProcA.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_window = window;
  }
  m_changed.notify_all();
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
}

LRESULT CALLBACK ListWindowCollector::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reads back the pointer that Run stored in the window's user data.
  auto *self = reinterpret_cast<ListWindowCollector *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_LOG_LINE) {
    std::lock_guard<std::mutex> guard(self->m_lock);
    // The string is copied into m_lines before it is freed. The window owns every posted line and
    // frees it, so a sender must allocate it with malloc.
    self->m_lines.emplace_back(reinterpret_cast<const char *>(lParam));
    free(reinterpret_cast<void *>(lParam));
    return 0;
  }
  if (message == WM_LOG_FILE_FAILED) {
    std::lock_guard<std::mutex> guard(self->m_lock);
    // wParam carries the failure's error code.
    self->m_fileFailures.push_back(static_cast<unsigned>(wParam));
    return 0;
  }
  if (message == kMarker) {
    {
      std::lock_guard<std::mutex> guard(self->m_lock);
      // Counts markers rather than flagging them, so callers of LinesSoFar that overlap each wait
      // for their own marker.
      ++self->m_markersSeen;
    }
    self->m_changed.notify_all();
    return 0;
  }
  if (message == kQuit) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> ListWindowCollector::LinesSoFar() {
  std::unique_lock<std::mutex> lock(m_lock);
  // Takes the number of the marker about to be posted; for example, with 2 markers already seen,
  // this call waits until the count reaches 3.
  int wanted = m_markersSeen + 1;
  // Unlocks before posting, so the window thread can take the lock to record lines and the marker.
  lock.unlock();
  PostMessageA(m_window, kMarker, 0, 0);
  lock.lock();
  // Posted messages are dispatched in order, so once this marker is counted every line queued
  // before it is in m_lines. After 30 seconds the call returns whatever has arrived.
  m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_markersSeen >= wanted; });
  return m_lines;
}

std::vector<unsigned> ListWindowCollector::FileFailures() {
  // Does not wait for pending messages; only failures already dispatched are included.
  std::lock_guard<std::mutex> guard(m_lock);
  return m_fileFailures;
}

TempFolder::TempFolder() {
  char pattern[] = "/tmp/vurova2-log-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX with a unique name and creates the folder.
  char *made = mkdtemp(pattern);
  m_path = made != nullptr ? made : "/tmp";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Removes the folder and everything in it; any error goes to the error code and is not thrown.
  std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string &path) {
  // A file that does not exist yet reads as empty text, so callers can poll before the logger
  // creates it.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

namespace {
template <class Done>
std::string WaitForFile(const std::string &path, Done done) {
  // Rereads the whole file every 10 ms for up to 60 seconds. On timeout it returns the last
  // content, so the caller's own checks report the failure.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string content = ReadWholeFile(path);
  while (!done(content) && std::chrono::steady_clock::now() < deadline) {
    usleep(10000);
    content = ReadWholeFile(path);
  }
  return content;
}

size_t CountCrLf(const std::string &content) {
  size_t count = 0;
  // Resumes two characters past each match, so "\r\n\r\n" counts 2 and "\r\r\n" counts 1.
  for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", at + 2)) ++count;
  return count;
}
}  // namespace

std::string WaitForFileContaining(const std::string &path, const std::string &text) {
  return WaitForFile(path, [&](const std::string &content) { return content.find(text) != std::string::npos; });
}

std::string WaitForFileLines(const std::string &path, size_t count) {
  return WaitForFile(path, [&](const std::string &content) { return CountCrLf(content) >= count; });
}

std::vector<std::string> SplitCrLfLines(const std::string &content) {
  std::vector<std::string> lines;
  size_t start = 0;
  // For example "a\r\nb" gives {"a", "b"}, "a\r\n" gives {"a"}, "\r\n\r\n" gives {"", ""}, and
  // empty text gives no lines.
  for (size_t at = content.find("\r\n"); at != std::string::npos; at = content.find("\r\n", start)) {
    lines.push_back(content.substr(start, at - start));
    start = at + 2;
  }
  if (start < content.size()) lines.push_back(content.substr(start));  // an unterminated rest
  return lines;
}
