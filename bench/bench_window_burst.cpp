// How long a burst of log lines holds the GUI thread: the real main dialog (offscreen), with no
// key, while another thread logs N lines to the list as fast as it can. A heartbeat on the GUI
// thread every millisecond records the longest gap between its beats, that is the longest time
// the GUI thread could not answer input or paint. Prints the figures; asserts nothing.
//   bench_window_burst [lines]      (default 5000)
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "framework/gui/test_hooks.h"
#include "keysim/device_tree.h"
#include "logging/logger.h"
#include "serial/port_interface.h"
#include "win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Heartbeat {
  Clock::time_point last;
  double longestMs = 0;
  bool running = false;
  bool stopped = false;
  void beat() {
    if (stopped) return;
    Clock::time_point now = Clock::now();
    if (running) longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    running = true;
    FrameworkAfter(1, [this] { beat(); });
  }
};

}  // namespace

int main(int argc, char **argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char folder[] = "/tmp/vurova2-burst-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  keysim::FakeDeviceTree tree;  // no key: only the burst keeps the GUI thread busy
  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();

  double drainMs = 0;
  double longestMs = 0;
  int shown = 0;
  Heartbeat heartbeat;  // outlives the dialog: its beats are queued on the GUI thread
  CDUDido2DivuvFirmwareUpdateDlg dialog;
  FrameworkSetDialogShownHook([&](HWND window) {
    HWND list = GetDlgItem(window, 1014);
    heartbeat.beat();
    FrameworkPumpUntil([] { return false; }, 200);  // the welcome lines arrive first
    const int before = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    heartbeat.longestMs = 0;
    Clock::time_point start = Clock::now();
    std::thread producer([lines] {
      for (int i = 0; i < lines; ++i) LogFormat(LOG_TO_LIST, "Burst line %d of a flood of log lines", i);
    });
    FrameworkPumpUntil([&] { return SendMessageA(list, LB_GETCOUNT, 0, 0) >= before + lines; }, 120000);
    drainMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    producer.join();
    longestMs = heartbeat.longestMs;
    heartbeat.stopped = true;
    shown = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)) - before;
    PostMessageA(window, WM_COMMAND, IDOK, 0);
  });
  dialog.DoModal();
  StopUpdateWorker();
  StopLogger();
  std::filesystem::remove_all(folder);
  std::printf("lines logged: %d, shown in the list: %d\n", lines, shown);
  std::printf("all lines in the list after: %.1f ms\n", drainMs);
  std::printf("longest time the GUI thread did not answer: %.1f ms\n", longestMs);
  return shown == lines ? 0 : 1;
}
