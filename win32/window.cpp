// Window classes, per-thread message queues, sent and posted messages, timers.
#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "win32/handle_table.h"
#include "win32/kernel.h"
#include "win32/thread_internal.h"
#include "win32/window_internal.h"

namespace win32impl {
namespace {

// Win32 refuses posts beyond this many waiting messages per queue.
constexpr size_t kPostedLimit = 10000;
// Error number set when a queue already holds kPostedLimit posted messages.
constexpr DWORD kErrorNotEnoughQuota = 1816;

// Never destroyed: detached threads may still post while the process exits.
std::mutex &g_windowsLock = *new std::mutex();
// Keyed by the HWND's integer value. Each window object points to its owner thread's queue. This
// map, g_classes and g_queues are guarded by g_windowsLock.
auto &g_windows = *new std::unordered_map<uintptr_t, std::shared_ptr<WindowObject>>();
// std::map with std::string keys compares bytes, so class names are case-sensitive here.
auto &g_classes = *new std::map<std::string, WNDCLASSEXA>();
// One queue per thread id. ShutdownCurrentThreadQueue removes it, and CurrentQueue makes a fresh
// one on the thread's next use.
auto &g_queues = *new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>();
// Atomic so Win32SetWindowObserver can replace it while other threads call NotifyObserver.
std::atomic<Win32WindowObserverFn> g_observer{nullptr};
// The queue of a thread lives in g_queues under the thread's id; thread-locals here stay
// trivially destructible so that code running after the thread's teardown (static destructors
// on the main thread) still finds, or makes, a queue safely.
thread_local bool t_queueTornDown = false;
// Destroyed with the thread's thread-locals. It sets the flag before shutting down, so a
// CurrentQueue call during or after teardown does not touch t_queueGuard again.
struct QueueGuard {
  ~QueueGuard() {
    t_queueTornDown = true;
    ShutdownCurrentThreadQueue();
  }
};
// Taking its address in CurrentQueue makes sure it is constructed on every thread that got a
// queue, so its destructor runs when that thread exits.
thread_local QueueGuard t_queueGuard;

}  // namespace

// The mutex guarding the window, class and queue maps.
std::mutex &WindowsLock() { return g_windowsLock; }

// The lock is dropped between lookup and insert. Only the calling thread inserts under its own id,
// so no other thread can add that key in between. A queue made after shutdown starts out alive and
// empty.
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

// Returns a shared copy, so the caller can keep using the object after the lock is released, even
// if the window is erased meanwhile.
std::shared_ptr<WindowObject> FindWindow(HWND window) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  auto found = g_windows.find(reinterpret_cast<uintptr_t>(window));
  return found == g_windows.end() ? nullptr : found->second;
}

// emplace keeps an existing entry for the same handle rather than replacing it.
void RegisterWindowObject(HWND window, std::shared_ptr<WindowObject> object) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  g_windows.emplace(reinterpret_cast<uintptr_t>(window), std::move(object));
}

void EraseWindowObject(HWND window) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  g_windows.erase(reinterpret_cast<uintptr_t>(window));
}

bool FindClass(LPCSTR className, WNDCLASSEXA *out) {
  std::lock_guard<std::mutex> guard(g_windowsLock);
  // A null name counts as not found instead of being turned into a std::string.
  auto found = className == nullptr ? g_classes.end() : g_classes.find(className);
  if (found == g_classes.end()) return false;
  *out = found->second;
  return true;
}

// The hook is read under the queue lock but called, like notify_all, after releasing it. The hook
// can therefore call back into this queue without deadlocking.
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

// The observer is loaded once, so a concurrent change cannot clear it between the test and the
// call.
void NotifyObserver(HWND window, int change) {
  Win32WindowObserverFn observer = g_observer.load();
  if (observer != nullptr) observer(window, change);
}

namespace {

// Gives 0 for a window that no longer exists or has no procedure.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto object = FindWindow(window);
  if (!object || object->procedure == nullptr) return 0;
  return object->procedure(window, message, wParam, lParam);
}

// result and done are written under the sender's lock, the same lock SendAndWait waits with, so
// the sender cannot miss the notification.
void CompleteSent(const std::shared_ptr<SentMessage> &sent, LRESULT result) {
  {
    std::lock_guard<std::mutex> guard(sent->sender->lock);
    sent->result = result;
    sent->done = true;
  }
  sent->sender->changed.notify_all();
}

void HandleSent(const std::shared_ptr<SentMessage> &sent) {
  // Messages carrying an action come from RunOnOwner; their result is the action's return value.
  if (sent->action) {
    CompleteSent(sent, sent->action());
    return;
  }
  CompleteSent(sent, CallProcedure(sent->window, sent->message, sent->wParam, sent->lParam));
}

// Handles the messages sent to this thread; returns with the lock held.
void DrainSent(ThreadQueue &queue, std::unique_lock<std::mutex> &lock) {
  // The lock is released around each handler, so a handler may post, send or peek on this queue.
  // Messages sent while it runs are taken in the same loop.
  while (!queue.sent.empty()) {
    auto sent = queue.sent.front();
    queue.sent.pop_front();
    lock.unlock();
    HandleSent(sent);
    lock.lock();
  }
}

// A null window matches every message. Filters 0,0 match all messages; otherwise the range is
// inclusive, so 0x100–0x109 takes 0x100 and 0x109 but not 0x10A.
bool Matches(const MSG &message, HWND window, UINT filterMin, UINT filterMax) {
  if (window != nullptr && message.hwnd != window) return false;
  if (filterMin == 0 && filterMax == 0) return true;
  return message.message >= filterMin && message.message <= filterMax;
}

// Takes the first match in arrival order. When remove is false the message is only copied and
// stays queued.
bool TakePosted(ThreadQueue &queue, MSG *out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) queue.posted.erase(it);
    return true;
  }
  return false;
}

// WM_TIMER has the lowest priority: made only when no posted message matches, one for the
// timer due first, however many of its periods have passed.
bool TakeTimer(ThreadQueue &queue, MSG *out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  if (queue.timers.empty()) return false;
  const unsigned long long now = GetTickCount64();
  auto chosen = queue.timers.end();
  for (auto it = queue.timers.begin(); it != queue.timers.end(); ++it) {
    // Timers not yet due are skipped, as are those the window or range filter rejects.
    if (it->second.due > now) continue;
    MSG candidate{};
    candidate.hwnd = it->first.first;
    candidate.message = WM_TIMER;
    if (!Matches(candidate, window, filterMin, filterMax)) continue;
    // A strictly earlier due time wins; on a tie the first in map order is kept.
    if (chosen == queue.timers.end() || it->second.due < chosen->second.due) chosen = it;
  }
  if (chosen == queue.timers.end()) return false;
  *out = MSG{};
  out->hwnd = chosen->first.first;
  out->message = WM_TIMER;
  out->wParam = chosen->first.second;
  // The TIMERPROC rides in lParam so that DispatchMessageA can call it directly.
  out->lParam = reinterpret_cast<LPARAM>(chosen->second.function);
  out->time = static_cast<DWORD>(now);
  // The next due time counts from now, not from the old due time, so missed periods collapse into
  // one message. With elapse 10 and due 100, a take at 135 sets due 145. A peek leaves the timer
  // due.
  if (remove) chosen->second.due = now + chosen->second.elapse;
  return true;
}

// Milliseconds to the next due timer of the queue; INFINITE when none. Under the queue's lock.
DWORD NextDue(const ThreadQueue &queue) {
  if (queue.timers.empty()) return INFINITE;
  const unsigned long long now = GetTickCount64();
  unsigned long long earliest = ~0ull;
  // The earliest timer over the whole queue, whatever window it belongs to.
  for (const auto &entry : queue.timers) earliest = std::min(earliest, entry.second.due);
  if (earliest <= now) return 0;
  unsigned long long wait = earliest - now;
  // Clamped below INFINITE, so a very distant timer is not mistaken for no timer.
  return wait >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(wait);
}

void WaitForChange(ThreadQueue &queue, std::unique_lock<std::mutex> &lock) {
  DWORD due = NextDue(queue);
  // A due time of 0 returns at once, so the caller looks at the timers again. Waits can end
  // spuriously; every caller loops and rechecks.
  if (due == INFINITE)
    queue.changed.wait(lock);
  else if (due > 0)
    queue.changed.wait_for(lock, std::chrono::milliseconds(due));
}

BOOL PostToQueue(const std::shared_ptr<ThreadQueue> &queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    // A queue that has been shut down refuses posts.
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
    // Stamped with the 32-bit, offset tick count; timers use the 64-bit count instead.
    entry.time = GetTickCount();
    queue->posted.push_back(entry);
  }
  // Woken after releasing the lock, as Wake requires.
  Wake(*queue);
  return TRUE;
}

// Queues a sent message (or action) on the owner's queue and waits for its result, handling
// messages sent to the waiting thread meanwhile.
LRESULT SendAndWait(const std::shared_ptr<ThreadQueue> &target, std::shared_ptr<SentMessage> sent) {
  // The sender's own queue, made if needed. Its lock and condition variable are what CompleteSent
  // uses to report back.
  auto self = CurrentQueue();
  sent->sender = self;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    // A dead target returns 0 at once, like sends still pending when a queue shuts down.
    if (!target->alive) return 0;
    target->sent.push_back(sent);
  }
  Wake(*target);
  std::unique_lock<std::mutex> lock(self->lock);
  // While waiting, this thread handles messages sent to it, so two threads sending to each other
  // do not deadlock. Posted messages and timers are not handled here.
  while (!sent->done) {
    if (!self->sent.empty()) {
      DrainSent(*self, lock);
      continue;
    }
    self->changed.wait(lock);
  }
  return sent->result;
}

}  // namespace

LRESULT RunOnOwner(HWND window, std::function<LRESULT()> action) {
  auto object = FindWindow(window);
  if (!object) return 0;
  // On the owner's thread the action runs directly; queuing it would wait on this thread's own
  // handling forever. An unknown window gives 0 without running the action.
  if (object->owner->threadId == GetCurrentThreadId()) return action();
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->action = std::move(action);
  return SendAndWait(object->owner, sent);
}

// Uses the owner's queue lock and erases every timer of the window, whatever its id.
void KillWindowTimers(const std::shared_ptr<WindowObject> &object, HWND window) {
  std::lock_guard<std::mutex> guard(object->owner->lock);
  auto &timers = object->owner->timers;
  for (auto it = timers.begin(); it != timers.end();) it = it->first.first == window ? timers.erase(it) : std::next(it);
}

// The queue and every window it owns are dropped from the maps under g_windowsLock. The queue is
// then marked dead and emptied under its own lock. Any later SendAndWait sees alive false and
// returns 0.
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
    queue->timers.clear();
  }
  // Sends that were waiting are completed with 0 outside both locks, which wakes their senders.
  for (auto &sent : pending) CompleteSent(sent, 0);
}

// Only sets the flag and leaves quitCode unchanged. A thread without a queue is left alone.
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

// Only a null name is accepted; it always gives the same fixed, non-null module handle.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);  // only the program's own module exists
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}

// Ignores its arguments and always returns the same non-null value.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(1)); }

ATOM RegisterClassExA(const WNDCLASSEXA *windowClass) {
  if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) || windowClass->lpszClassName == nullptr ||
      windowClass->lpfnWndProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Starts at 0xC000 and advances only on a successful registration, under g_windowsLock.
  // Unregistering a class does not free its atom.
  static ATOM nextAtom = 0xC000;
  std::lock_guard<std::mutex> guard(g_windowsLock);
  // A duplicate name fails and keeps the first class. The key is a copied std::string, but the
  // stored record still holds the caller's pointers.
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

// Each round handles sent messages first, then the first matching posted message, then the quit
// flag, then due timers; otherwise it waits. Returns -1 on a null pointer, FALSE for a quit, TRUE
// otherwise.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  for (;;) {
    DrainSent(*queue, lock);
    if (TakePosted(*queue, message, window, filterMin, filterMax, true)) {
      // A WM_QUIT posted as a plain message also returns FALSE.
      return message->message == WM_QUIT ? FALSE : TRUE;  // also a quit posted as a plain message
    }
    // The flag is only checked when no posted message matches, and it is cleared on use, so a quit
    // is reported once.
    if (queue->quitPosted) {
      queue->quitPosted = false;
      *message = MSG{};
      message->message = WM_QUIT;
      message->wParam = static_cast<WPARAM>(queue->quitCode);
      return FALSE;
    }
    if (TakeTimer(*queue, message, window, filterMin, filterMax, true)) return TRUE;
    WaitForChange(*queue, lock);
  }
}

// Same order as GetMessageA, but it never waits. A null pointer returns FALSE without setting the
// last error. Without PM_REMOVE, the quit flag and timers are left as they were.
BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (message == nullptr) return FALSE;
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  DrainSent(*queue, lock);
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (TakePosted(*queue, message, window, filterMin, filterMax, remove)) return TRUE;
  if (queue->quitPosted) {
    if (remove) queue->quitPosted = false;
    *message = MSG{};
    message->message = WM_QUIT;
    message->wParam = static_cast<WPARAM>(queue->quitCode);
    return TRUE;
  }
  return TakeTimer(*queue, message, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG *) { return FALSE; }  // characters arrive from the GUI layer as WM_CHAR

// Dispatches only on the owner's thread. A message without a window, such as a thread message,
// gives 0. A timer message with a TIMERPROC calls that procedure with the timestamp instead of the
// window procedure.
LRESULT DispatchMessageA(const MSG *message) {
  if (message == nullptr || message->hwnd == nullptr) return 0;
  auto object = FindWindow(message->hwnd);
  if (!object || object->owner->threadId != GetCurrentThreadId()) return 0;
  if (message->message == WM_TIMER && message->lParam != 0) {
    reinterpret_cast<TIMERPROC>(message->lParam)(message->hwnd, WM_TIMER, message->wParam, message->time);
    return 0;
  }
  return object->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window posts to the calling thread's own queue.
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
  // A thread that has not yet used CurrentQueue has no queue, so the post fails.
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
  // A send on the owner's thread calls the procedure directly and re-entrantly, skipping the
  // queue.
  if (object->owner->threadId == GetCurrentThreadId()) return object->procedure(window, message, wParam, lParam);
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  return SendAndWait(object->owner, sent);
}

// Repeated calls leave a single pending quit that carries the last code.
void PostQuitMessage(int exitCode) {
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quitPosted = true;
    queue->quitCode = exitCode;
  }
  Wake(*queue);
}

// A window's timers can be set only on its owner's thread. Thread timers take their id from
// nextThreadTimerId and ignore the id argument. Setting the same window and id again replaces its
// period, due time and procedure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC function) {
  std::shared_ptr<ThreadQueue> queue;
  if (window != nullptr) {
    auto object = FindWindow(window);
    if (!object) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (object->owner->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);  // a window's timers belong to its own thread
      return 0;
    }
    queue = object->owner;
  } else {
    queue = CurrentQueue();
  }
  // Win32 raises periods below 10 ms to 10 ms.
  elapse = std::max<UINT>(elapse, 10);
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    if (window == nullptr) id = queue->nextThreadTimerId++;
    Timer &timer = queue->timers[{window, id}];
    timer.elapse = elapse;
    timer.due = GetTickCount64() + elapse;
    timer.function = function;
    // Returns the id, except 1 for a window timer with id 0, so success is always nonzero.
    result = window == nullptr ? id : (id == 0 ? 1 : id);
  }
  Wake(*queue);  // an external loop re-arms its timer
  return result;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  // Looks only in the caller's queue, keyed by window and id; a thread timer uses a null window
  // and the id SetTimer returned.
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  if (queue->timers.erase({window, id}) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Per-queue hook that Wake calls, with context, from any thread that posts to, sends to or sets
// timers on this queue. Null removes it.
void Win32SetQueueWakeHook(Win32QueueWakeFn wake, void *context) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  queue->wake = wake;
  queue->wakeContext = context;
}

void Win32SetWindowObserver(Win32WindowObserverFn observer) { g_observer.store(observer); }

// Lets an external loop arm a timeout: 0 when a timer is already due, INFINITE when there are
// none.
DWORD Win32NextTimerDue() {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  return NextDue(*queue);
}

// Dispatches each message outside the lock. A filter returning true consumes the message without
// dispatching it. Returns TRUE only when it stops at the limit with work left; returns FALSE when
// nothing is left or a quit was seen.
BOOL Win32PumpSome(int limit, Win32MessageFilterFn filter, void *context, BOOL *quitSeen, int *quitCode) {
  if (quitSeen != nullptr) *quitSeen = FALSE;
  auto queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue->lock);
  for (int handled = 0;; ++handled) {
    DrainSent(*queue, lock);
    // The limit is checked after draining sent messages, so those are not counted. With limit 0 it
    // handles only sent messages and reports whether anything else is waiting.
    if (handled >= limit) return !queue->posted.empty() || queue->quitPosted || NextDue(*queue) == 0;
    MSG message;
    if (!TakePosted(*queue, &message, nullptr, 0, 0, true)) {
      // The quit is reported after posted messages but before timers, and is cleared on use.
      if (queue->quitPosted) {
        queue->quitPosted = false;
        if (quitSeen != nullptr) *quitSeen = TRUE;
        if (quitCode != nullptr) *quitCode = queue->quitCode;
        return FALSE;
      }
      if (!TakeTimer(*queue, &message, nullptr, 0, 0, true)) return FALSE;
    }
    lock.unlock();
    if (filter == nullptr || !filter(&message, context)) DispatchMessageA(&message);
    lock.lock();
  }
}

// Pumps in batches of 1000 until nothing is left or a quit is seen; it never waits. Returns FALSE
// for a quit and TRUE when the queue is merely idle.
BOOL Win32PumpMessages(int *quitCode) {
  BOOL quitSeen = FALSE;
  while (Win32PumpSome(1000, nullptr, nullptr, &quitSeen, quitCode)) {
  }
  return quitSeen ? FALSE : TRUE;
}
