// Internal to win32/: window objects and per-thread queues shared by the message, tree and timer
// code.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32/hooks.h"
#include "win32/window.h"

namespace win32impl {

struct ThreadQueue;

struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::function<LRESULT()> action;  // run on the owner instead of the procedure, when set
  LRESULT result = 0;
  bool done = false;  // guarded by sender->lock
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  UINT elapse = 0;
  unsigned long long due = 0;  // GetTickCount64 time of the next WM_TIMER
  TIMERPROC function = nullptr;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::map<std::pair<HWND, UINT_PTR>, Timer> timers;  // guarded by lock
  UINT_PTR nextThreadTimerId = 1;
  bool quitPosted = false;
  int quitCode = 0;
  bool alive = true;
  Win32QueueWakeFn wake = nullptr;
  void *wakeContext = nullptr;
  HWND focus = nullptr;  // owner thread only
};

// Fields below the procedure are guarded by WindowsLock().
struct WindowObject {
  std::string className;
  WNDPROC procedure = nullptr;
  std::shared_ptr<ThreadQueue> owner;
  LONG_PTR userData = 0;
  HWND parent = nullptr;       // WS_CHILD windows
  HWND ownerWindow = nullptr;  // pop-ups
  std::vector<HWND> children;  // Z order, first on top; also the tab order
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  RECT rect{};  // relative to the parent
  bool destroying = false;
  bool shutdownBlocked = false;
  std::wstring shutdownBlockReason;
};

std::mutex &WindowsLock();
std::shared_ptr<WindowObject> FindWindow(HWND window);
void RegisterWindowObject(HWND window, std::shared_ptr<WindowObject> object);
void EraseWindowObject(HWND window);
bool FindClass(LPCSTR className, WNDCLASSEXA *out);
std::shared_ptr<ThreadQueue> CurrentQueue();
void Wake(ThreadQueue &queue);
// Runs `action` on the thread that owns `window` (at once when that is the caller), waiting
// for it; 0 when the window or its thread is gone.
LRESULT RunOnOwner(HWND window, std::function<LRESULT()> action);
void NotifyObserver(HWND window, int change);
// Drops the window's timers from its owner's queue.
void KillWindowTimers(const std::shared_ptr<WindowObject> &object, HWND window);
// The owner thread's focus falls away when the focused window or an ancestor goes.
void ForgetFocusWithin(const std::shared_ptr<WindowObject> &object, HWND window);

}  // namespace win32impl
