// Window classes, hidden windows and per-thread message queues.
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "win32/handle_table.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/thread_internal.h"
#include "win32/window.h"

namespace win32impl {
namespace {

// Win32 refuses posts beyond this many waiting messages per queue.
constexpr size_t kPostedLimit = 10000;
constexpr DWORD kErrorNotEnoughQuota = 1816;
constexpr DWORD kErrorInvalidIndex = 1413;

struct ThreadQueue;

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;  // guarded by sender->lock
  std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPosted = false;
  int quitCode = 0;
  bool alive = true;
  Win32QueueWakeFn wake = nullptr;
  void *wakeContext = nullptr;
};

struct WindowObject {
  std::string className;
  WNDPROC procedure = nullptr;
  std::shared_ptr<ThreadQueue> owner;
  LONG_PTR userData = 0;  // guarded by g_windowsLock
  bool visible = false;
};

// Never destroyed: detached threads may still post while the process exits.
std::mutex &g_windowsLock = *new std::mutex();
auto &g_windows = *new std::unordered_map<uintptr_t, std::shared_ptr<WindowObject>>();
auto &g_classes = *new std::map<std::string, WNDCLASSEXA>();
auto &g_queues = *new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>();
// The queue of a thread lives in g_queues under the thread's id; thread-locals here stay
// trivially destructible so that code running after the thread's teardown (static destructors
// on the main thread) still finds, or makes, a queue safely.
thread_local bool t_queueTornDown = false;
struct QueueGuard {
  ~QueueGuard() {
    t_queueTornDown = true;
    ShutdownCurrentThreadQueue();
  }
};
thread_local QueueGuard t_queueGuard;

std::shared_ptr<ThreadQueue> CurrentQueue() {
  const DWORD self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    auto found = g_queues.find(self);
    if (found != g_queues.end()) return found->second;
  }
  auto queue = std::make_shared<ThreadQueue>();
  queue->threadId = self;
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    g_queues[self] = queue;
  }
  // Threads not started by CreateThread end their queue when their thread-locals go.
  if (!t_queueTornDown) (void)&t_queueGuard;
  return queue;
}

std::shared_ptr<WindowObject> FindWindow(HWND window) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  auto found = g_windows.find(reinterpret_cast<uintptr_t>(window));
  return found == g_windows.end() ? nullptr : found->second;
}

void Wake(ThreadQueue &queue) {
  Win32QueueWakeFn wake;
  void *context;
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    wake = queue.wake;
    context = queue.wakeContext;
  }
  queue.changed.notify_all();
  if (wake != nullptr) wake(context);
}

LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto object = FindWindow(window);
  if (!object || object->procedure == nullptr) return 0;
  return object->procedure(window, message, wParam, lParam);
}

void CompleteSent(const std::shared_ptr<SentMessage> &sent, LRESULT result) {
  {
    std::lock_guard<std::mutex> guard(sent->sender->lock);
    sent->result = result;
    sent->done = true;
  }
  sent->sender->changed.notify_all();
}

void HandleSent(const std::shared_ptr<SentMessage> &sent) {
  CompleteSent(sent, CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam));
}

// Handles the messages sent to this thread; returns with the lock held.
void DrainSent(ThreadQueue &queue, std::unique_lock<std::mutex> &lock) {
  while (!queue.sent.empty()) {
    auto sent = queue.sent.front();
    queue.sent.pop_front();
    lock.unlock();
    HandleSent(sent);
    lock.lock();
  }
}

bool Matches(const MSG &message, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && message.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

bool TakePosted(ThreadQueue &queue, MSG *out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) queue.posted.erase(it);
    return true;
  }
  return false;
}

BOOL PostToQueue(const std::shared_ptr<ThreadQueue> &queue, HWND window, UINT message, WPARAM wParam,
                 LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    if (!queue->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (queue->posted.size() >= kPostedLimit) {
      SetLastError(kErrorNotEnoughQuota);
      return FALSE;
    }
    MSG entry{};
    entry.hwnd = window;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.time = GetTickCount();
    queue->posted.push_back(entry);
  }
  Wake(*queue);
  return TRUE;
}

}  // namespace

void ShutdownCurrentThreadQueue() {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    auto found = g_queues.find(GetCurrentThreadId());
    if (found == g_queues.end()) return;
    queue = found->second;
    g_queues.erase(found);
    for (auto it = g_windows.begin(); it != g_windows.end();) {
      it = it->second->owner == queue ? g_windows.erase(it) : std::next(it);
    }
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->alive = false;
    pending.swap(queue->sent);
    queue->posted.clear();
  }
  for (auto &sent : pending) CompleteSent(sent, 0);
}

void RequestThreadQuit(DWORD threadId) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    auto found = g_queues.find(threadId);
    if (found == g_queues.end()) return;
    queue = found->second;
  }
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quitPosted = true;
  }
  Wake(*queue);
}

}  // namespace win32impl

using namespace win32impl;

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // only the program's own module exists
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(1)); }

ATOM RegisterClassExA(const WNDCLASSEXA *windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpszClassName == nullptr ||
      windowClass->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static ATOM nextAtom = 0xC000;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  if (!g_classes.emplace(windowClass->lpszClassName, *windowClass).second) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  if (className == nullptr || g_classes.erase(className) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                     LPVOID param) {
  auto object = std::make_shared<WindowObject>();
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    auto found = className == nullptr ? g_classes.end() : g_classes.find(className);
    if (found == g_classes.end()) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    object->className = className;
    object->procedure = found->second.lpfnWndProc;
  }
  object->owner = CurrentQueue();
  HWND window = reinterpret_cast<HWND>(NextHandleValue());
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    g_windows.emplace(reinterpret_cast<uintptr_t>(window), object);
  }
  if (object->procedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    g_windows.erase(reinterpret_cast<uintptr_t>(window));
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return window;
}

BOOL DestroyWindow(HWND window) {
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (object->owner->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);  // only the owning thread may destroy a window
    return FALSE;
  }
  object->procedure(window, WM_DESTROY, 0, 0);
  std::lock_guard<std::mutex> guard(g_windowsLock);
  g_windows.erase(reinterpret_cast<uintptr_t>(window));
  return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) ? TRUE : FALSE; }

BOOL ShowWindow(HWND window, int command) {
  auto object = FindWindow(window);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  BOOL wasVisible = object->visible ? TRUE : FALSE;
  object->visible = command != SW_HIDE;
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  auto object = FindWindow(window);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  return object->visible ? TRUE : FALSE;
}

namespace {
// The window whose user data a Set/GetWindowLongA call addresses, or null with the error set.
std::shared_ptr<WindowObject> WindowForLong(HWND window, int index) {
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (index != GWL_USERDATA) {
    SetLastError(kErrorInvalidIndex);
    return nullptr;
  }
  return object;
}
}  // namespace

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  auto object = WindowForLong(window, index);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  LONG_PTR previous = object->userData;
  object->userData = value;
  return previous;
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  auto object = WindowForLong(window, index);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  return object->userData;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  auto object = FindWindow(window);
  if (!object) return 0;
  if (processId != nullptr) *processId = 1;
  return object->owner->threadId;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindow(window);
  return 0;
}

BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  for (;;) {
    DrainSent(*queue, lock);
    if (TakePosted(*queue, message, window, filterMin, filterMax, true)) return TRUE;
    if (queue->quitPosted) {
      queue->quitPosted = false;
      *message = MSG{};
      message->message = WM_QUIT;
      message->wParam = static_cast<WPARAM>(queue->quitCode);
      return FALSE;
    }
    queue->changed.wait(lock);
  }
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (message == nullptr) return FALSE;
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  DrainSent(*queue, lock);
  if (TakePosted(*queue, message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) return TRUE;
  if (queue->quitPosted) {
    if (removeFlags & PM_REMOVE) queue->quitPosted = false;
    *message = MSG{};
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(queue->quitCode);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG *) { return FALSE; }  // no keyboard input reaches hidden windows

LRESULT DispatchMessageA(const MSG *message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  auto object = FindWindow(message->hwnd);
  if (!object || object->owner->threadId != GetCurrentThreadId()) return 0;
  return object->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) return PostToQueue(CurrentQueue(), nullptr, message, wParam, lParam);
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostToQueue(object->owner, window, message, wParam, lParam);
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> guard(g_windowsLock);
    auto found = g_queues.find(threadId);
    if (found != g_queues.end()) queue = found->second;
  }
  if (!queue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostToQueue(queue, nullptr, message, wParam, lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto object = FindWindow(window);
  if (!object) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto self = CurrentQueue();
  if (object->owner == self) return object->procedure(window, message, wParam, lParam);

  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  {
    std::lock_guard<std::mutex> guard(object->owner->lock);
    if (!object->owner->alive) return 0;
    object->owner->sent.push_back(sent);
  }
  Wake(*object->owner);

  // While waiting, messages sent to this thread's own windows are still handled.
  std::unique_lock<std::mutex> lock(self->lock);
  while (!sent->done) {
    if (!self->sent.empty()) {
      DrainSent(*self, lock);
      continue;
    }
    self->changed.wait(lock);
  }
  return sent->result;
}

void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  Wake(*queue);
}

void Win32SetQueueWakeHook(Win32QueueWakeFn wake, void *context) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  queue->wake = wake;
  queue->wakeContext = context;
}

BOOL Win32PumpMessages(int *quitCode) {
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  for (;;) {
    DrainSent(*queue, lock);
    MSG message;
    if (TakePosted(*queue, &message, nullptr, 0, 0, true)) {
      lock.unlock();
      DispatchMessageA(&message);
      lock.lock();
      continue;
    }
    if (queue->quitPosted) {
      queue->quitPosted = false;
      if (quitCode != nullptr) *quitCode = queue->quitCode;
      return FALSE;
    }
    return TRUE;
  }
}
