/*
 * Runs the product's main dialog under test on Qt's offscreen platform and gives tests ways to
 * drive and read it. SetUp fixes the environment, makes a temporary folder used as the data home,
 * and installs a hook that answers every message box with OK. It then builds the user paths and
 * initialises the serial ports. runMainDialog shows an ObservedDialog subclass, which copies
 * outcome messages, status texts and Exit's state into the fixture after each message, and runs
 * the test body from the dialog-shown hook. TearDown stops the worker and logger before the keys,
 * the device tree and the folder go. The remaining helpers pump the GUI and read controls, files
 * and the clipboard.
 */
#include "gui_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "logging/logger.h"
#include "logging/logger_test_seams.h"
#include "resources/resource_ids.h"
#include "serial/port_interface.h"
#include "win32/clipboard.h"

namespace {

// The product's dialog, watched: what reached it and what its status line showed after each
// message, so a text that is replaced before the test looks is still seen.
class ObservedDialog : public CDUDido2DivuvFirmwareUpdateDlg {
 public:
  // Holds a reference to the fixture, so each record lands in the running test's vectors. The
  // dialog itself lives only on runMainDialog's stack.
  explicit ObservedDialog(DialogTest &test) : m_test(test) {}
  bool ended() const { return m_bEnded; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The outcome is recorded before the base handler runs, so it is counted once per message
    // whatever that handler goes on to show.
    if (message == WM_UPDATE_DONE || message == WM_UPDATE_FAILED || message == WM_KEY_ALREADY_UPDATED) {
      m_test.m_outcomes.push_back(message);
    }
    LRESULT result = CDUDido2DivuvFirmwareUpdateDlg::WindowProc(message, wParam, lParam);
    // The buffer stays "" when there is no status control to read, and a longer status text is cut
    // to 1199 characters.
    char status[1200] = "";
    // Before the window exists or after its controls are gone, nothing is read.
    if (m_hWnd != nullptr && ::GetDlgItem(m_hWnd, IDC_STATUS) != nullptr) {
      GetDlgItemTextA(m_hWnd, IDC_STATUS, status, sizeof status);
      // Only changes are kept: statuses "A", "A", "B" after three messages leave ["A", "B"].
      if (m_test.m_statuses.empty() || m_test.m_statuses.back() != status) m_test.m_statuses.push_back(status);
    }
    // Counted per message, so tests can expect zero: Exit must stay disabled for as long as an
    // update runs.
    if (m_hWnd != nullptr && IsUpdating() && ::IsWindowEnabled(::GetDlgItem(m_hWnd, IDOK))) {
      ++m_test.m_exitOfferedWhileUpdating;
    }
    // m_mainDialog is set only once the dialog is shown, so messages handled during creation, and
    // those of other dialogs, never reach m_afterMessage.
    if (m_hWnd != nullptr && m_hWnd == m_test.m_mainDialog && m_test.m_afterMessage) {
      m_test.m_afterMessage(m_hWnd, message);
    }
    return result;
  }

 private:
  DialogTest &m_test;
};

}  // namespace

void DialogTest::SetUp() {
  // No display and no desktop theme: the same pixels on every machine.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  unsetenv("QT_QPA_PLATFORMTHEME");
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; it returns null
  // on failure, and the ASSERT then ends SetUp.
  char pattern[] = "/tmp/vurova2-gui-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  m_folder = pattern;
  // The data folder and the opener are both set before BuildUserPaths runs. The whole folder is
  // removed at TearDown.
  setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
  // This names a file that is never written, so there is no opener unless recordOpener replaces
  // this value with its script.
  setenv("VUROVA2_XDG_OPEN", (m_folder + "/no-opener").c_str(), 1);
  m_tree = std::make_unique<keysim::FakeDeviceTree>();
  // Every box goes the whole way (from a worker thread too) and is answered on screen, as a
  // user presses OK; a test can take over with a hook of its own.
  FrameworkSetMessageBoxShownHook([](const FrameworkMessageBoxRecord &shown) {
    // The caption is copied because the deferred answer runs after this call returns. Deferring it
    // with FrameworkAfter(0) lets the box appear first, even when the hook fires on a worker
    // thread.
    const std::string caption = shown.caption;
    FrameworkAfter(0, [caption] { FrameworkAnswerMessageBox(caption, IDOK); });
  });
  BuildUserPaths();
  LoggerShortenStartPause();
  g_nKeyComPort.store(-2);
  InitSerialPorts();
}

void DialogTest::TearDown() {
  // The worker is stopped first so it no longer talks to keys or the tree destroyed below. The
  // logger is stopped before its folder is removed.
  StopUpdateWorker();
  StopLogger();
  // The keys go before the tree because each SimulatedKey was built with a reference to *m_tree.
  m_keys.clear();
  m_tree.reset();
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

keysim::SimulatedKey &DialogTest::addKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults,
                                         const std::string &serial) {
  // The keys are held by unique_ptr, so the reference returned stays valid as the vector grows.
  m_keys.push_back(std::make_unique<keysim::SimulatedKey>(*m_tree, config, faults, keysim::KeyIdentity(serial)));
  // A failed plug-in is only a non-fatal expectation; the key is still returned.
  EXPECT_TRUE(m_keys.back()->plugIn());
  return *m_keys.back();
}

INT_PTR DialogTest::runMainDialog(const std::function<void(HWND)> &body) {
  ObservedDialog dialog(*this);
  m_running = &dialog;
  bool ran = false;
  // The hook captures locals by reference. It is cleared after DoModal returns, before they go out
  // of scope.
  FrameworkSetDialogShownHook([&](HWND shown) {
    // The `ran` flag runs the body only once, even if the same window is reported shown again.
    if (!ran && shown == dialog.m_hWnd) {
      ran = true;
      // This is set before the body runs, so ObservedDialog calls m_afterMessage for every message
      // from here on.
      m_mainDialog = shown;
      body(shown);
      // A body left early (a failed assertion) must not leave the test waiting on the dialog.
      if (!dialog.ended() && !m_leaveRunning) {
        ADD_FAILURE() << "the test left the dialog running";
        dialog.EndDialog(-2);
      }
    } else if (shown != dialog.m_hWnd && m_nested) {
      m_nested(shown);
    }
  });
  // DoModal blocks while the dialog runs; the body runs inside it, from the hook.
  INT_PTR result = dialog.DoModal();
  FrameworkSetDialogShownHook(nullptr);
  m_running = nullptr;
  EXPECT_TRUE(ran) << "the dialog was never shown";
  return result;
}

INT_PTR DialogTest::runMainDialogInItsLoop(const std::function<void(HWND)> &start, int timeoutMs) {
  // Shared with the watchdog, which may fire after this returned.
  auto over = std::make_shared<bool>(false);
  // The body returns with the dialog still open. m_leaveRunning is set before it returns, so
  // runMainDialog does not count that as a failure or end the dialog.
  INT_PTR result = runMainDialog([&](HWND dialog) {
    start(dialog);
    auto *running = static_cast<const ObservedDialog *>(m_running);
    // The watchdog captures copies, never references. `over` is tested first, so `running` is
    // dereferenced only while this call still runs and the dialog object exists.
    FrameworkAfter(timeoutMs, [over, running, dialog] {
      if (*over || !IsWindow(dialog) || running->ended()) return;
      ADD_FAILURE() << "the test did not end the dialog in time";
      const_cast<ObservedDialog *>(running)->EndDialog(-2);
    });
    // Not ended: the modal loop runs the rest.
    if (!running->ended() && !HasFatalFailure()) m_leaveRunning = true;
  });
  *over = true;
  // A hook armed by `start` must not fire during a later dialog.
  m_afterMessage = nullptr;
  return result;
}

Look DialogTest::look(HWND dialog, int id) {
  Look result{};
  // An id of 0 reads the dialog window itself.
  HWND control = id == 0 ? dialog : GetDlgItem(dialog, id);
  // A pump whose condition holds at once, with no wait, lets pending GUI work run before the
  // control is read.
  FrameworkPumpUntil([] { return true; }, 0);
  // When the control is missing, the Look stays zero-initialised and the expectation fails.
  EXPECT_TRUE(FrameworkLookOf(control, &result)) << "no control " << id;
  return result;
}

bool DialogTest::waitFor(const std::function<bool()> &condition, int timeoutMs) {
  return FrameworkPumpUntil(condition, timeoutMs);
}

bool DialogTest::waitForStatus(HWND dialog, const std::string &status, int timeoutMs) {
  // text() goes through look(), so each check also lets the GUI catch up.
  bool seen = waitFor([&] { return text(dialog, IDC_STATUS) == status; }, timeoutMs);
  if (!seen) ADD_FAILURE() << "status stays \"" << text(dialog, IDC_STATUS) << "\", expected \"" << status << "\"";
  return seen;
}

// The condition is inverted for the pump, which stops at the first false. Over 300 ms, a condition
// that stays true lets the pump time out and leaves held true; one that turns false at 100 ms
// stops it there and leaves held false.
bool DialogTest::holdsFor(const std::function<bool()> &condition, int ms) {
  bool held = true;
  FrameworkPumpUntil(
      [&] {
        held = condition();
        return !held;
      },
      ms);
  return held;
}

bool DialogTest::dialogEnded() const {
  return m_running != nullptr && static_cast<const ObservedDialog *>(m_running)->ended();
}

bool DialogTest::workerPolling() { return g_updateWorker.state.load() == WORKER_POLLING; }

std::string DialogTest::recordOpener() {
  std::string script = m_folder + "/opener";
  std::string record = m_folder + "/opened";
  std::ofstream out(script);
  // The script writes each argument with printf '%s\n', so an argument containing spaces stays one
  // line. The record path is single-quoted inside the script.
  out << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\" >> '" << record << "'; done\n";
  out.close();
  // owner_all sets the permissions to read, write and execute for the owner, which the opener
  // needs to run the script.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("VUROVA2_XDG_OPEN", script.c_str(), 1);
  return record;
}

std::vector<std::string> DialogTest::fileLines(const std::string &path) {
  std::vector<std::string> lines;
  // A file that does not exist yet yields an empty vector, which waitFor uses to wait for the
  // opener's first write.
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

std::string DialogTest::clipboardText() {
  // This placeholder comes back when the clipboard cannot be opened, so that case is told apart
  // from "".
  std::string text = "<clipboard not open>";
  if (!OpenClipboard(nullptr)) return text;
  // The desktop's clipboard cannot tell an empty text from none.
  HANDLE block = GetClipboardData(CF_TEXT);
  // GlobalLock is called only when there is text data.
  const char *data = block != nullptr ? static_cast<const char *>(GlobalLock(block)) : nullptr;
  text = data != nullptr ? data : "";
  if (data != nullptr) GlobalUnlock(block);
  // Reached on every path after a successful open, so the clipboard is never left open here.
  CloseClipboard();
  return text;
}

void DialogTest::setClipboardText(const std::string &text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The extra byte is for the terminating null, which memcpy copies with the text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  ASSERT_NE(block, nullptr);
  memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  // Once SetClipboardData succeeds, the clipboard owns the block, so it is not freed here.
  EXPECT_NE(SetClipboardData(CF_TEXT, block), nullptr);
  CloseClipboard();
}

std::vector<std::string> DialogTest::listLines(HWND dialog) const {
  std::vector<std::string> lines;
  // The list's text holds one entry per line.
  std::istringstream all(look(dialog, IDC_LOG_LIST).text);
  std::string line;
  while (std::getline(all, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> DialogTest::logFileLines() const { return fileLines(g_szLogFilePath); }

keysim::KeyConfig UpdatableKey() {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  // Tests that need another version or app type change a copy of this config.
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  config.restartMs = 300;
  return config;
}
