// MessageBoxA over QMessageBox, shown on the GUI thread: a call from another thread waits for
// the GUI thread's answer, and gets IDOK once the program is ending. A box with an owner is modal
// to that owner; one without blocks no window, as on the platform, where such a box of a worker
// thread leaves the dialog usable.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/test_hooks.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace afx {
namespace {

struct Pending {
  std::mutex lock;
  std::condition_variable done;
  bool answered = false;
  int result = IDOK;
};

struct OpenBox {
  QPointer<QMessageBox> box;
  FrameworkMessageBoxRecord record;
};

std::mutex &g_lock = *new std::mutex();
auto &g_pending = *new std::vector<std::shared_ptr<Pending>>();
auto &g_records = *new std::vector<FrameworkMessageBoxRecord>();
// GUI thread only.
auto &g_shownHook = *new std::function<void(const FrameworkMessageBoxRecord &)>();
auto &g_open = *new std::vector<OpenBox>();

int AnswerOf(QMessageBox *box) {
  QAbstractButton *clicked = box->clickedButton();
  switch (clicked != nullptr ? box->standardButton(clicked) : QMessageBox::NoButton) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return box->standardButtons() & QMessageBox::Cancel ? IDCANCEL : IDOK;
  }
}

// Puts the box on screen and returns at once; `answered` gets the answer on the GUI thread when
// the user dismisses it.
void ShowBox(FrameworkMessageBoxRecord record, std::function<void(int)> answered) {
  const UINT type = record.type;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & 0xF0) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
  }
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  if ((type & 0xF) == MB_OKCANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
  if ((type & 0xF) == MB_YESNO) buttons = QMessageBox::Yes | QMessageBox::No;
  Peer *ownerPeer = PeerOf(record.owner);
  QWidget *parent = ownerPeer != nullptr ? ownerPeer->widget.data() : nullptr;
  auto *box = new QMessageBox(icon, ToQt(record.caption.c_str()), ToQt(record.text.c_str()), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Shown, not exec()'d: exec() would make a box without an owner modal to the application.
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::NonModal);
  if (buttons == QMessageBox::Ok) box->setEscapeButton(QMessageBox::Ok);
  // Answered once: by the user, or as a dismissal when the box goes with its owner's window.
  auto given = std::make_shared<bool>(false);
  QObject::connect(box, &QDialog::finished, box, [box, answered, given] {
    g_open.erase(std::remove_if(g_open.begin(), g_open.end(), [box](const OpenBox &open) { return open.box == box; }),
                 g_open.end());
    box->deleteLater();
    if (!*given) answered(AnswerOf(box));
    *given = true;
  });
  const int dismissal = buttons & QMessageBox::Cancel ? IDCANCEL : IDOK;
  QObject::connect(box, &QObject::destroyed, [answered, given, dismissal] {
    if (!*given) answered(dismissal);
    *given = true;
  });
  box->show();
  record.modality = static_cast<int>(box->windowModality());
  g_open.push_back(OpenBox{box, record});
  if (g_shownHook) {
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_records.push_back(record);
    }
    g_shownHook(record);
  }
}

int Handler(HWND owner, const char *text, const char *caption, UINT type) {
  FrameworkMessageBoxRecord record{
      text != nullptr ? text : "", caption != nullptr ? caption : "", type, owner, GetCurrentThreadId(), 0};
  if (!GuiRunning() || ShuttingDown()) {
    std::fprintf(stderr, "[message box] %s: %s\n", record.caption.c_str(), record.text.c_str());
    return IDOK;
  }
  if (OnGuiThread()) {
    // The caller waits in a nested loop, in which the rest of the program goes on.
    struct Answer {
      bool given = false;
      int result = IDOK;
    };
    auto answer = std::make_shared<Answer>();
    ShowBox(record, [answer](int result) {
      answer->result = result;
      answer->given = true;
      WakeLoops();
    });
    RunLoopUntil(&answer->given);
    return answer->result;
  }

  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_pending.push_back(pending);
  }
  auto answer = [pending](int result) {
    std::lock_guard<std::mutex> guard(pending->lock);
    pending->result = result;
    pending->answered = true;
    pending->done.notify_all();
  };
  bool posted = PostToGui([record, answer] {
    if (ShuttingDown())
      answer(IDOK);
    else
      ShowBox(record, answer);
  });
  {
    std::unique_lock<std::mutex> wait(pending->lock);
    if (posted) pending->done.wait(wait, [&] { return pending->answered || ShuttingDown(); });
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_pending.erase(std::remove(g_pending.begin(), g_pending.end(), pending), g_pending.end());
  return pending->answered ? pending->result : IDOK;
}

}  // namespace

void ReleasePendingMessageBoxes() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto &pending : g_pending) {
      std::lock_guard<std::mutex> waitGuard(pending->lock);
      pending->done.notify_all();
    }
  }
  if (!OnGuiThread()) return;
  // Boxes still on screen go with the program; their callers were answered above.
  std::vector<OpenBox> open;
  open.swap(g_open);
  for (OpenBox &entry : open) {
    if (entry.box.isNull()) continue;
    QObject::disconnect(entry.box, nullptr, nullptr, nullptr);
    delete entry.box.data();
  }
}

void InstallMessageBoxes() { Win32SetMessageBoxHandler(Handler); }

}  // namespace afx

void FrameworkSetMessageBoxShownHook(std::function<void(const FrameworkMessageBoxRecord &)> hook) {
  afx::g_shownHook = std::move(hook);
}

std::vector<FrameworkMessageBoxRecord> FrameworkTakeMessageBoxRecords() {
  std::lock_guard<std::mutex> guard(afx::g_lock);
  std::vector<FrameworkMessageBoxRecord> taken;
  taken.swap(afx::g_records);
  return taken;
}

std::vector<FrameworkMessageBoxRecord> FrameworkOpenMessageBoxes() {
  std::vector<FrameworkMessageBoxRecord> open;
  for (const afx::OpenBox &entry : afx::g_open) {
    if (!entry.box.isNull() && entry.box->isVisible()) open.push_back(entry.record);
  }
  return open;
}

std::vector<std::string> FrameworkMessageBoxButtons(const std::string &caption) {
  std::vector<std::string> texts;
  for (const afx::OpenBox &entry : afx::g_open) {
    if (entry.box.isNull() || !entry.box->isVisible() || entry.record.caption != caption) continue;
    for (QAbstractButton *button : entry.box->buttons()) texts.push_back(button->text().toStdString());
    break;
  }
  return texts;
}

bool FrameworkAnswerMessageBox(const std::string &caption, int answer) {
  QMessageBox::StandardButton wanted = answer == IDCANCEL ? QMessageBox::Cancel
                                       : answer == IDYES  ? QMessageBox::Yes
                                       : answer == IDNO   ? QMessageBox::No
                                                          : QMessageBox::Ok;
  for (const afx::OpenBox &entry : afx::g_open) {
    if (entry.box.isNull() || !entry.box->isVisible() || entry.record.caption != caption) continue;
    QAbstractButton *button = entry.box->button(wanted);
    if (button == nullptr) return false;
    button->click();
    return true;
  }
  return false;
}
