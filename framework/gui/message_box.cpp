// MessageBoxA over QMessageBox: shown on the GUI thread; a call from another thread waits for
// the GUI thread's answer, and gets IDOK once the program is ending. Tests answer boxes instead.
#include <QMessageBox>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/gui/qt_host.h"
#include "framework/gui/test_hooks.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace afx {
namespace {

// One call waiting for the GUI thread's answer. answered and result are written under lock, and
// result stays IDOK when the box is never shown.
struct Pending {
  std::mutex lock;
  std::condition_variable done;
  bool answered = false;
  int result = IDOK;
};

// These objects are allocated and never freed, so they stay valid however late during program exit
// a box is requested.
std::mutex &g_lock = *new std::mutex();
// Holds the calls now waiting on the GUI thread, so ReleasePendingMessageBoxes can wake them.
auto &g_pending = *new std::vector<std::shared_ptr<Pending>>();
// When set, each box is recorded in g_records and answered by this function instead of being
// shown.
auto &g_answerer = *new std::function<int(const FrameworkMessageBoxRecord &)>();
auto &g_records = *new std::vector<FrameworkMessageBoxRecord>();

int ShowOnGui(HWND owner, const QString &text, const QString &caption, UINT type) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The icon bits (type & 0xF0) and button bits (type & 0xF) are read separately. An unlisted icon
  // value, such as MB_ICONQUESTION, shows no icon, and any button set other than OK/Cancel or
  // Yes/No shows OK alone.
  switch (type & 0xF0) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if ((type & 0xF) == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if ((type & 0xF) == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
  Peer *ownerPeer = PeerOf(owner);
  QWidget *parent = ownerPeer != nullptr ? ownerPeer->widget.data() : nullptr;
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The box is window-modal only when the owner has a peer; otherwise other windows stay usable
  // while it is open.
  box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::NonModal);
  if (buttons == QMessageBox::Ok) box.setEscapeButton(QMessageBox::Ok);
  // OK, or closing the box any other way, maps to IDOK.
  switch (box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

int Handler(HWND owner, const char *text, const char *caption, UINT type) {
  FrameworkMessageBoxRecord record{text != nullptr ? text : "", caption != nullptr ? caption : "", type, owner,
                                   GetCurrentThreadId()};
  std::function<int(const FrameworkMessageBoxRecord &)> answerer;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_answerer) {
      g_records.push_back(record);
      // The answerer is copied under the lock and called after the lock is released, so it can
      // itself take records or set a new answerer without deadlocking.
      answerer = g_answerer;
    }
  }
  if (answerer) return answerer(record);
  // With no running GUI, or once shutdown has begun, the box is printed to standard error and
  // answered with IDOK.
  if (!GuiRunning() || ShuttingDown()) {
    std::fprintf(stderr, "[message box] %s: %s\n", record.caption.c_str(), record.text.c_str());
    return IDOK;
  }
  // The texts are converted here so the posted task owns QString copies rather than pointing into
  // this frame.
  const QString qtText = ToQt(record.text.c_str());
  const QString qtCaption = ToQt(record.caption.c_str());
  if (OnGuiThread()) return ShowOnGui(owner, qtText, qtCaption, type);

  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_pending.push_back(pending);
  }
  // The task holds its own shared_ptr to pending, so the record survives even after this thread
  // has stopped waiting and returned.
  bool posted = PostToGui([pending, owner, qtText, qtCaption, type] {
    int result = ShuttingDown() ? IDOK : ShowOnGui(owner, qtText, qtCaption, type);
    std::lock_guard<std::mutex> guard(pending->lock);
    pending->result = result;
    pending->answered = true;
    pending->done.notify_all();
  });
  {
    std::unique_lock<std::mutex> wait(pending->lock);
    // When posting fails there is no wait. The predicate also checks ShuttingDown, so the wake
    // from ReleasePendingMessageBoxes ends the wait.
    if (posted) pending->done.wait(wait, [&] { return pending->answered || ShuttingDown(); });
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), pending), g_pending.end());
  // An unanswered call, for example one released by shutdown before its box closed, returns IDOK.
  return pending->answered ? pending->result : IDOK;
}

}  // namespace

void ReleasePendingMessageBoxes() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto &pending : g_pending) {
    // Because each waiter's lock is taken before notifying, a waiter that has checked its
    // predicate but not yet gone to sleep cannot miss the wake.
    std::lock_guard<std::mutex> waitGuard(pending->lock);
    pending->done.notify_all();
  }
}

void InstallMessageBoxes() { Win32SetMessageBoxHandler(Handler); }

}  // namespace afx

void FrameworkSetMessageBoxAnswerer(std::function<int(const FrameworkMessageBoxRecord &)> answer) {
  // Boxes are answered here even before the GUI exists.
  Win32SetMessageBoxHandler(afx::Handler);
  std::lock_guard<std::mutex> guard(afx::g_lock);
  afx::g_answerer = std::move(answer);
}

// Swapping hands every record gathered so far to the caller and leaves the store empty for the
// next batch.
std::vector<FrameworkMessageBoxRecord> FrameworkTakeMessageBoxRecords() {
  std::lock_guard<std::mutex> guard(afx::g_lock);
  std::vector<FrameworkMessageBoxRecord> taken;
  taken.swap(afx::g_records);
  return taken;
}
