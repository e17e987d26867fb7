#include "gui_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "logging/logger.h"
#include "serial/port_interface.h"

void DialogTest::SetUp() {
  // No display and no desktop theme: the same pixels on every machine.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  unsetenv("QT_QPA_PLATFORMTHEME");
  char pattern[] = "/tmp/vurova2-gui-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  setenv("VUROVA2_XDG_OPEN", (folder_ + "/no-opener").c_str(), 1);
  tree_ = std::make_unique<keysim::FakeDeviceTree>();
  FrameworkSetMessageBoxAnswerer([](const FrameworkMessageBoxRecord &) { return IDOK; });
  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();
}

void DialogTest::TearDown() {
  StopUpdateWorker();
  StopLogger();
  keys_.clear();
  tree_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

keysim::SimulatedKey &DialogTest::addKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults,
                                         const std::string &serial) {
  keys_.push_back(std::make_unique<keysim::SimulatedKey>(*tree_, config, faults, keysim::KeyIdentity(serial)));
  EXPECT_TRUE(keys_.back()->plugIn());
  return *keys_.back();
}

INT_PTR DialogTest::runMainDialog(const std::function<void(HWND)> &body) {
  CDUDido2DivuvFirmwareUpdateDlg dialog;
  bool ran = false;
  FrameworkSetDialogShownHook([&](HWND shown) {
    if (!ran && shown == dialog.m_hWnd) {
      ran = true;
      mainDialog_ = shown;
      body(shown);
    } else if (shown != dialog.m_hWnd && nested_) {
      nested_(shown);
    }
  });
  INT_PTR result = dialog.DoModal();
  FrameworkSetDialogShownHook(nullptr);
  EXPECT_TRUE(ran) << "the dialog was never shown";
  return result;
}

Look DialogTest::look(HWND dialog, int id) {
  Look result{};
  HWND control = id == 0 ? dialog : GetDlgItem(dialog, id);
  FrameworkPumpUntil([] { return true; }, 0);
  EXPECT_TRUE(FrameworkLookOf(control, &result)) << "no control " << id;
  return result;
}

bool DialogTest::waitFor(const std::function<bool()> &condition, int timeoutMs) {
  return FrameworkPumpUntil(condition, timeoutMs);
}

bool DialogTest::waitForStatus(HWND dialog, const std::string &status, int timeoutMs) {
  bool seen = waitFor([&] { return text(dialog, 1003) == status; }, timeoutMs);
  if (!seen) ADD_FAILURE() << "status stays \"" << text(dialog, 1003) << "\", expected \"" << status << "\"";
  return seen;
}

std::vector<std::string> DialogTest::listLines(HWND dialog) const {
  std::vector<std::string> lines;
  std::istringstream all(look(dialog, 1014).text);
  std::string line;
  while (std::getline(all, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> DialogTest::logFileLines() const {
  std::vector<std::string> lines;
  std::ifstream file(g_szLogFilePath);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

keysim::KeyConfig UpdatableKey() {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  config.restartMs = 300;
  return config;
}
