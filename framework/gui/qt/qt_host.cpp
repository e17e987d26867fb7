// The QApplication's life, and the GUI thread's win32 queue drained from Qt's event loop: a wake
// from any thread posts one pump event; a pump handles a bounded batch, so a flood of log lines
// never starves input and painting; win32 timers arm one Qt timer for the next due one.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "framework/gui/qt/qt_host.h"
#include "framework/gui/temporaries.h"
#include "framework/gui/wnd.h"
#include "win32/gdi.h"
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
std::atomic<bool> g_shuttingDown{false};
std::atomic<bool> g_noDisplay{false};
QApplication *g_application = nullptr;
int g_argc = 1;
char *g_argv0 = const_cast<char *>("vurova2");
char *g_argv[2] = {nullptr, nullptr};
std::vector<std::pair<QEventLoop *, const bool *>> g_loops;
QtMessageHandler g_previousHandler = nullptr;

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

void SyncText(Peer *peer) {
  HWND window = peer->hwnd;
  QWidget *widget = peer->widget;
  LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
  char text[4096];
  DefWindowProcA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text));
  QString qtText = ToQt(text);
  switch (peer->kind) {
    case PeerKind::Dialog: widget->setWindowTitle(qtText); break;
    case PeerKind::Edit: {
      auto *edit = static_cast<QLineEdit *>(widget);
      const QString before = edit->text();
      edit->setText(qtText);
      edit->setCursorPosition(0);  // show the text from its start, as an edit does
      AnnounceTextChange(peer, before);
      break;
    }
    case PeerKind::Button: static_cast<QPushButton *>(widget)->setText(qtText); break;
    case PeerKind::Static:
      if ((style & SS_TYPEMASK) != SS_BITMAP && (style & SS_TYPEMASK) != SS_WHITERECT) {
        // Without SS_NOPREFIX '&' marks a mnemonic and "&&" is one '&'.
        if ((style & SS_NOPREFIX) == 0) {
          QString shown;
          for (int i = 0; i < qtText.size(); ++i) {
            if (qtText[i] == '&' && i + 1 < qtText.size()) ++i;
            shown += qtText[i];
          }
          qtText = shown;
        }
        static_cast<QLabel *>(widget)->setText(qtText);
      }
      break;
    case PeerKind::ListBox:
    case PeerKind::Progress: break;
  }
  widget->update();
}

namespace {

void WindowObserver(HWND window, int change) {
  if (!OnGuiThread()) return;  // only the GUI thread's windows have widgets
  Peer *peer = PeerOf(window);
  if (peer == nullptr || peer->widget.isNull()) return;
  QWidget *widget = peer->widget;
  LONG_PTR style = GetWindowLongA(window, GWL_STYLE);
  switch (change) {
    case WIN32_CHANGED_TEXT:
      SyncText(peer);
      NameAfterLabel(window);
      break;
    case WIN32_CHANGED_STYLE: {
      const bool visible = (style & WS_VISIBLE) != 0;
      if (peer->kind == PeerKind::Dialog) {
        // Modality is Qt's for top-level windows: a disabled owner stays drawn as it is.
        const bool iconic = (style & WS_MINIMIZE) != 0;
        if (!visible)
          widget->hide();
        else if (iconic && !widget->isMinimized())
          widget->showMinimized();
        else if (!iconic && widget->isMinimized())
          widget->showNormal();
        else if (!widget->isVisible()) {
          widget->show();
          widget->raise();
          widget->activateWindow();
        }
      } else {
        widget->setEnabled((style & WS_DISABLED) == 0);
        widget->setVisible(visible);
        if (peer->kind == PeerKind::Button) {
          static_cast<QPushButton *>(widget)->setDefault((style & 0xF) == BS_DEFPUSHBUTTON);
        }
      }
      widget->update();
      break;
    }
    case WIN32_CHANGED_GEOMETRY: {
      RECT rect{};
      GetWindowRect(window, &rect);
      if (peer->kind == PeerKind::Dialog) {
        widget->setFixedSize(rect.right - rect.left, rect.bottom - rect.top);
      } else {
        widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      }
      break;
    }
    case WIN32_CHANGED_ZORDER:
      // Qt draws later siblings on top; the first window in win32's order is the top one.
      if (GetWindow(window, GW_HWNDPREV) == nullptr)
        widget->raise();
      else if (GetWindow(window, GW_HWNDNEXT) == nullptr)
        widget->lower();
      NameForScreenReaders(peer);
      NameForScreenReaders(PeerOf(GetWindow(window, GW_HWNDNEXT)));
      break;
    case WIN32_CHANGED_FOCUS:
      if (!widget->hasFocus()) widget->setFocus(Qt::OtherFocusReason);
      break;
    case WIN32_CHANGED_INVALIDATED:
      widget->update();
      for (QWidget *child : widget->findChildren<QWidget *>()) child->update();
      break;
    default: break;
  }
}

// Qt ends the process when its platform cannot start, after a few lines of its own: those are
// held back while the application is being made, and the end is said in one line, status 1.
std::vector<std::pair<QtMsgType, QString>> *g_heldBack = nullptr;

void OneLineAtStart(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (g_application == nullptr && g_heldBack != nullptr) {
    if (type != QtFatalMsg) {
      g_heldBack->emplace_back(type, message);
      return;
    }
    const char *display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "vurova2: cannot open the display%s%s; use vurova2-console to update a key without a window.\n",
                 display != nullptr && *display != '\0' ? " " : "", display != nullptr ? display : "");
    std::fflush(stderr);
    _exit(1);
  }
  if (g_previousHandler != nullptr) g_previousHandler(type, context, message);
}

bool Set(const char *variable) {
  const char *value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool DisplayLooksUsable() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  // A list ("wayland;xcb") is tried in order by Qt: one platform that can start is enough.
  for (const QByteArray &entry : QByteArray(platform).split(';')) {
    const QByteArray name = entry.split(':').first().trimmed();
    if (name.isEmpty()) continue;
    if (name.startsWith("xcb")) {
      if (Set("DISPLAY")) return true;
    } else if (name.startsWith("wayland")) {
      if (Set("WAYLAND_DISPLAY")) return true;
    } else {
      return true;  // offscreen, minimal, vnc ...: no display needed
    }
  }
  return false;
}

QPalette ClassicPalette() {
  auto colour = [](int index) {
    DWORD c = GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
  };
  QPalette palette;
  palette.setColor(QPalette::Window, colour(COLOR_BTNFACE));
  palette.setColor(QPalette::Button, colour(COLOR_BTNFACE));
  palette.setColor(QPalette::WindowText, colour(COLOR_BTNTEXT));
  palette.setColor(QPalette::ButtonText, colour(COLOR_BTNTEXT));
  palette.setColor(QPalette::Base, colour(COLOR_WINDOW));
  palette.setColor(QPalette::Text, colour(COLOR_WINDOWTEXT));
  palette.setColor(QPalette::Highlight, colour(COLOR_HIGHLIGHT));
  palette.setColor(QPalette::HighlightedText, colour(COLOR_HIGHLIGHTTEXT));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, colour(COLOR_GRAYTEXT));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(COLOR_GRAYTEXT));
  palette.setColor(QPalette::Disabled, QPalette::Text, colour(COLOR_GRAYTEXT));
  return palette;
}

}  // namespace

QString ToQt(const char *text) { return text != nullptr ? QString::fromLatin1(text) : QString(); }

std::string FromQt(const QString &text) { return text.toLatin1().toStdString(); }

void SetProgramArguments(int argc, char **argv) {
  if (argc > 0 && argv != nullptr && argv[0] != nullptr) g_argv0 = argv[0];
}

bool GuiRunning() { return g_application != nullptr; }
bool NoDisplay() { return g_noDisplay.load(); }
bool ShuttingDown() { return g_shuttingDown.load(); }

bool OnGuiThread() {
  QCoreApplication *application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

bool EnsureGui() {
  if (g_application != nullptr) return true;
  if (g_noDisplay.load()) return false;
  if (!DisplayLooksUsable()) {
    g_noDisplay.store(true);
    std::fprintf(stderr,
                 "vurova2: no display (DISPLAY is not set); use vurova2-console to update a key without a window.\n");
    std::fflush(stderr);
    return false;
  }
  std::vector<std::pair<QtMsgType, QString>> heldBack;
  g_heldBack = &heldBack;
  g_previousHandler = qInstallMessageHandler(OneLineAtStart);
  // Qt sees only the program's name: the program's own arguments are not Qt options.
  g_argv[0] = g_argv0;
  g_argc = 1;
  auto *application = new QApplication(g_argc, g_argv);
  g_heldBack = nullptr;
  g_application = application;
  for (const auto &message : heldBack) qt_message_output(message.first, QMessageLogContext(), message.second);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(ClassicPalette());
  QApplication::setFont(DialogFont("Arial", 10));
  QApplication::setQuitOnLastWindowClosed(false);
  {
    std::lock_guard<std::mutex> guard(g_pumpLock);
    g_pump = new Pump();
  }
  // The framework's idle time: FromHandle's temporary wrappers go here.
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, g_pump,
                   [] { ReleaseIdleTemporaries(HandlerDepth()); });
  RegisterFrameworkClasses();
  Win32SetWindowObserver(WindowObserver);
  Win32SetQueueWakeHook(WakeHook, nullptr);
  InstallKeyboard();
  InstallMessageBoxes();
  InstallClipboard();
  InstallAccessibility();
  RequestPump();  // messages may already wait
  return true;
}

void RequestPump() {
  if (g_pumpRequested.exchange(true)) return;
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (g_pump != nullptr)
    QCoreApplication::postEvent(g_pump, new QEvent(kPumpEvent));
  else
    g_pumpRequested.store(false);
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

void BeginShutdown() {
  g_shuttingDown.store(true);
  ReleasePendingMessageBoxes();
}

bool PostToGui(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(g_pumpLock);
  if (g_pump == nullptr) return false;
  QMetaObject::invokeMethod(g_pump, std::move(work), Qt::QueuedConnection);
  return true;
}

void EndGui() {
  BeginShutdown();
  if (g_application == nullptr) return;
  Win32SetQueueWakeHook(nullptr, nullptr);
  Win32SetWindowObserver(nullptr);
  {
    std::lock_guard<std::mutex> guard(g_pumpLock);
    delete g_pump;
    g_pump = nullptr;
  }
  delete g_application;
  g_application = nullptr;
}

}  // namespace afx
