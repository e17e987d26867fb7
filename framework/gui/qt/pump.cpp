// The GUI thread's win32 queue drained from Qt's event loop: a wake from any thread posts one
// pump event; a pump handles a bounded batch, so a flood of log lines never starves input and
// painting; win32 timers arm one Qt timer for the next due one. Modal dialogs and menus run
// nested loops that a WM_QUIT ends.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/temporaries.h"
#include "framework/gui/wnd.h"
#include "win32/hooks.h"

namespace afx {
namespace {

constexpr int kPumpBatch = 200;
const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 417);

class Pump : public QObject {
 public:
  Pump() {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [] { RequestPump(); });
  }
  void Arm() {
    DWORD due = Win32NextTimerDue();
    if (due == INFINITE)
      m_timer.stop();
    else
      m_timer.start(static_cast<int>(std::min<DWORD>(due, 0x7FFFFFFF)));
  }

 protected:
  void customEvent(QEvent *event) override;

 private:
  QTimer m_timer;
};

// The wake hook may run on any thread after the GUI is gone: it only posts while `g_pump` lives.
std::mutex &g_pumpLock = *new std::mutex();
Pump *g_pump = nullptr;
std::atomic<bool> g_pumpRequested{false};
std::vector<std::pair<QEventLoop *, const bool *>> g_loops;

void WakeHook(void *) { RequestPump(); }

BOOL PreTranslate(MSG *message, void *) {
  if (message->hwnd == nullptr) return FALSE;
  HWND top = message->hwnd;
  while (GetParent(top) != nullptr && (GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = GetParent(top);
  return CWnd::WalkPreTranslateTree(top, message);
}

void Pump::customEvent(QEvent *event) {
  if (event->type() != kPumpEvent) return;
  g_pumpRequested.store(false);
  BOOL quit = FALSE;
  int code = 0;
  BOOL more = Win32PumpSome(kPumpBatch, PreTranslate, nullptr, &quit, &code);
  if (quit) QuitLoops();
  if (more) RequestPump();
  Arm();
  // A busy queue may keep Qt from ever blocking: a batch's end is an idle time too.
  ReleaseIdleTemporaries(HandlerDepth());
}

}  // namespace

void StartPump() {
  {
    std::lock_guard<std::mutex> guard(g_pumpLock);
    g_pump = new Pump();
  }
  // The framework's idle time: FromHandle's temporary wrappers go here.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, g_pump,
                   [] { ReleaseIdleTemporaries(HandlerDepth()); });
  Win32SetQueueWakeHook(WakeHook, nullptr);
  RequestPump();  // messages may already wait
}

void StopPump() {
  Win32SetQueueWakeHook(nullptr, nullptr);
  std::lock_guard<std::mutex> guard(g_pumpLock);
  delete g_pump;
  g_pump = nullptr;
}

void RequestPump() {
  if (g_pumpRequested.exchange(true)) return;
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (g_pump != nullptr)
    QCoreApplication::postEvent(g_pump, new QEvent(kPumpEvent));
  else
    g_pumpRequested.store(false);
}

bool PostToGui(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (g_pump == nullptr) return false;
  QMetaObject::invokeMethod(g_pump, std::move(work), Qt::QueuedConnection);
  return true;
}

void RunLoopUntil(const bool *done) {
  if (*done) return;
  QEventLoop loop;
  g_loops.emplace_back(&loop, done);
  EnterTemporaryScope(HandlerDepth());
  loop.exec(QEventLoop::DialogExec);
  LeaveTemporaryScope();
  g_loops.pop_back();
}

void WakeLoops() {
  for (auto &entry : g_loops) {
    if (*entry.second) entry.first->quit();
  }
}

void QuitLoops() {
  for (auto &entry : g_loops) entry.first->quit();
}

}  // namespace afx
