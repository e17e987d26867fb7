/*
 * Provides a hidden window, run on a thread of its own, whose procedure records outcome messages
 * together with a copy of the published values and collects the text lines the logger posts. Test
 * threads read the recorded events and lines under one mutex and wait on a condition variable that
 * is notified after each addition. The constructor returns only once the window exists. The
 * destructor closes the window through its own thread and joins it.
 */
#include "dialog_double.h"

#include <chrono>
#include <cstdlib>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "logging/logger.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

LRESULT CALLBACK DialogDoubleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The DialogDouble is stored in the window's user data; anything handled before that is stored
  // goes to the default procedure.
  auto *dialog = reinterpret_cast<DialogDouble *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (dialog == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_UPDATE_DONE:
    case WM_UPDATE_FAILED:
    case WM_KEY_ALREADY_UPDATED: dialog->record(message, lParam); return 1;
    case WM_LOG_LINE:
      // Each posted line is a heap buffer handed to the receiver: it is copied into the list, then
      // freed here.
      if (lParam != 0) {
        dialog->addListLine(reinterpret_cast<const char *>(lParam));
        free(reinterpret_cast<void *>(lParam));
      }
      return 1;
    // Ends the GetMessageA loop on the dialog thread.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

DialogDouble::DialogDouble() {
  // The thread uses these locals only until it signals, and the constructor does not return before
  // that signal.
  std::mutex readyLock;
  std::condition_variable ready;
  bool created = false;
  m_thread = std::thread([&] {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DialogDoubleProc;
    windowClass.lpszClassName = "DialogDoubleClass";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "DialogDoubleClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      // Notified under the lock: the waiting constructor owns the condition and may return at once.
      std::lock_guard<std::mutex> guard(readyLock);
      m_window = window;
      created = true;
      ready.notify_all();
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    // Free what the logger still posted.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Lines posted after the quit message would otherwise leak their buffers.
      if (message.message == WM_LOG_LINE) free(reinterpret_cast<void *>(message.lParam));
    }
  });
  std::unique_lock<std::mutex> guard(readyLock);
  // The predicate covers a signal that came before this wait began.
  ready.wait(guard, [&] { return created; });
}

DialogDouble::~DialogDouble() {
  // Clears the global only if it still names this window, so nothing is sent to a window that is
  // being destroyed.
  if (g_hMainDlg.load() == m_window) g_hMainDlg.store(nullptr);
  // SendMessageA runs WM_DESTROY on the dialog thread, which posts the quit message; join then
  // waits for the drain to finish.
  SendMessageA(m_window, WM_DESTROY, 0, 0);
  m_thread.join();
}

void DialogDouble::record(UINT message, LPARAM lParam) {
  // The published values are copied at the moment the message is handled, as they stood when the
  // worker sent it.
  DialogEvent event{message,
                    lParam,
                    g_szFailReason,
                    g_nKeyCount.load(),
                    g_nKeyComPort.load(),
                    g_nKeyAppVersion.load(),
                    g_nKeyAppType.load(),
                    g_szBootloaderText,
                    g_szKeyFirmwareText,
                    g_szFailDetail};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
  }
  m_changed.notify_all();
}

void DialogDouble::addListLine(const char *line) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.emplace_back(line);
  }
  m_changed.notify_all();
}

std::vector<DialogEvent> DialogDouble::waitForOutcome(int timeoutMs) {
  // The run is over once the worker is back at polling: it sends its outcome before that, so any
  // message sent besides the outcome is among the events by then.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(m_lock);
  // Worker state changes do not notify m_changed, so the loop rechecks every 20 ms; on timeout it
  // returns whatever was recorded, possibly nothing.
  while (m_events.empty() || g_updateWorker.state.load() != WORKER_POLLING) {
    if (std::chrono::steady_clock::now() > deadline) break;
    m_changed.wait_for(guard, std::chrono::milliseconds(20));
  }
  return m_events;
}

void DialogDouble::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_events.clear();
  m_lines.clear();
}

std::vector<DialogEvent> DialogDouble::events() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_events;
}

std::vector<std::string> DialogDouble::listLines() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lines;
}

bool DialogDouble::waitForListLine(const std::string &text, int timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  // Matches a substring of any line; returns false if none matches within the time.
  return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const std::string &line : m_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  });
}
