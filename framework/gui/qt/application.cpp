// The QApplication's life: made on first need when a display can be opened (else one line on
// standard error), with the classic palette and the framework's hooks; freed at the end.
#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QThread>
#include <QTranslator>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/gui/qt/peer.h"
#include "framework/gui/qt/qt_host.h"
#include "framework/gui/shown_text.h"
#include "win32/gdi.h"

namespace afx {
namespace {

std::atomic<bool> g_shuttingDown{false};
std::atomic<bool> g_noDisplay{false};
QApplication *g_application = nullptr;
int g_argc = 1;
char *g_argv0 = const_cast<char *>("vurova2");
char *g_argv[2] = {nullptr, nullptr};
QtMessageHandler g_previousHandler = nullptr;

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

// The program's "A" texts are UTF-8, as the Windows build's manifest makes them there (its active
// code page): the catalogue's languages need more than one code page's letters.
QString ToQt(const char *text) { return text != nullptr ? QString::fromUtf8(text) : QString(); }

std::string FromQt(const QString &text) { return text.toUtf8().toStdString(); }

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

// Qt's own texts (a message box's buttons) in the program's language, from the system's Qt
// translations; without them they stay English.
QTranslator *g_qtTranslator = nullptr;

void InstallQtTranslation() {
  if (g_qtTranslator != nullptr) {
    QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
    g_qtTranslator = nullptr;
  }
  QString language = QString::fromUtf8(AfxInterfaceLanguage());
  if (language == "en" || language == "qps") return;
  auto *translator = new QTranslator(g_application);
  if (translator->load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    g_qtTranslator = translator;
  } else {
    delete translator;
  }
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
  InstallQtTranslation();
  RegisterFrameworkClasses();
  ObserveWindows(true);
  InstallKeyboard();
  InstallMessageBoxes();
  InstallClipboard();
  InstallAccessibility();
  StartPump();
  return true;
}

const char *LanguageFontFace(const char *face) { return face; }

void InterfaceLanguageChanged() {
  if (g_application != nullptr && OnGuiThread()) InstallQtTranslation();
}

void BeginShutdown() {
  g_shuttingDown.store(true);
  ReleasePendingMessageBoxes();
}

void EndGui() {
  BeginShutdown();
  if (g_application == nullptr) return;
  StopPump();
  ObserveWindows(false);
  delete g_application;
  g_application = nullptr;
  g_qtTranslator = nullptr;  // went with the application
}

}  // namespace afx
