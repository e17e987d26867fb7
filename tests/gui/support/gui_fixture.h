// The real main dialog on Qt's offscreen platform, with the real update worker and logger and
// simulated keys in a fake device tree. A test body runs once the dialog is shown, pumping as it
// waits, or arms what it will do and lets the dialog's own modal loop run it; message boxes are
// shown, recorded and answered on screen.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/test_hooks.h"
#include "keysim/simulated_key.h"
#include "win32/types.h"

struct Look : FrameworkControlLook {};

class DialogTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  keysim::SimulatedKey &addKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults = {},
                               const std::string &serial = "SIM0001");
  // Runs the main dialog; `body` runs once it is shown, with its window, and must end it
  // (Exit, EndDialog ...); a body that does not is a failure, and the dialog is ended with -2.
  // Returns DoModal's result.
  INT_PTR runMainDialog(const std::function<void(HWND dialog)> &body);
  // Like runMainDialog, but `start` only arms what the test will do (timers, hooks, m_afterMessage)
  // and returns: then the dialog's own modal loop runs, woken only as the program wakes it,
  // until the test ends the dialog. One not ended after `timeoutMs` is a failure, ended with -2.
  INT_PTR runMainDialogInItsLoop(const std::function<void(HWND dialog)> &start, int timeoutMs = 60000);
  // `body` runs for each nested dialog shown while the main one runs (the About box).
  void onNestedDialog(const std::function<void(HWND dialog)> &body) { m_nested = body; }

  // The control as the user sees it now, after the GUI has caught up.
  static Look look(HWND dialog, int id);
  static std::string text(HWND dialog, int id) { return look(dialog, id).text; }
  // Pumps the GUI until the condition holds (false after the time).
  static bool waitFor(const std::function<bool()> &condition, int timeoutMs = 15000);
  // Waits until the status line shows this text.
  static bool waitForStatus(HWND dialog, const std::string &status, int timeoutMs = 20000);
  // Pumps for `ms` and answers whether the condition held all that time (false at once when not).
  static bool holdsFor(const std::function<bool()> &condition, int ms);
  std::vector<std::string> listLines(HWND dialog) const;
  std::vector<std::string> logFileLines() const;

  // Whether the running main dialog has been ended (EndDialog), though its loop may not have
  // returned yet.
  bool dialogEnded() const;
  // The update worker is back at polling: a run it began has sent everything it will send.
  static bool workerPolling();
  // Points the desktop opener at a script that appends each argument it gets as a line of a
  // file; returns that file.
  std::string recordOpener();
  static std::vector<std::string> fileLines(const std::string &path);
  // The clipboard's text ("" when it holds none), and setting it, as the program's own calls see
  // it (GUI thread).
  static std::string clipboardText();
  static void setClipboardText(const std::string &text);

  std::string m_folder;
  std::unique_ptr<keysim::FakeDeviceTree> m_tree;
  std::vector<std::unique_ptr<keysim::SimulatedKey>> m_keys;
  std::function<void(HWND)> m_nested;
  // Runs on the GUI thread after every message the running main dialog handled once it was
  // shown, still inside the dialog's window procedure.
  std::function<void(HWND dialog, UINT message)> m_afterMessage;
  HWND m_mainDialog = nullptr;
  // Every outcome message the dialog handled (its number), and each status text it showed after
  // handling a message, consecutive repeats left out.
  std::vector<UINT> m_outcomes;
  std::vector<std::string> m_statuses;
  // Messages after which Exit was enabled while an update ran.
  int m_exitOfferedWhileUpdating = 0;
  const void *m_running = nullptr;
  bool m_leaveRunning = false;  // the body armed the test and the modal loop runs it
};

// Colours as COLORREF values.
constexpr unsigned kRgbWhite = 0xFFFFFF;
constexpr unsigned Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }
constexpr unsigned kButtonFace = Rgb(240, 240, 240);

// A key that runs 1.44 of the carried image's type and restarts without leaving the bus.
keysim::KeyConfig UpdatableKey();
