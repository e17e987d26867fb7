// What one update of the progress bar costs the GUI thread: the real main dialog (offscreen, no
// key) gets the worker's phase message N times while the published phase's tick moves back, so
// each one moves the bar; each update is timed from the message to the bar repainted. Prints
// the figures; asserts nothing.
//   bench_window_progress [updates]      (default 2000)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/published_values.h"
#include "app/update_phase.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "app/window/main_dialog.h"
#include "framework/gui/test_hooks.h"
#include "keysim/device_tree.h"
#include "logging/logger.h"
#include "resources/resource_ids.h"
#include "serial/port_interface.h"
#include "win32/commctrl.h"
#include "win32/win32.h"

int main(int argc, char **argv) {
  const int updates = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char folder[] = "/tmp/vurova2-progress-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  setenv("XDG_DATA_HOME", folder, 1);
  keysim::FakeDeviceTree tree;
  BuildUserPaths();
  g_nKeyComPort.store(-2);
  InitSerialPorts();

  std::vector<double> costsMs;
  int moved = 0;
  CDUDido2DivuvFirmwareUpdateDlg dialog;
  FrameworkSetDialogShownHook([&](HWND window) {
    HWND bar = GetDlgItem(window, IDC_UPDATE_PROGRESS);
    if (bar == nullptr) {
      PostMessageA(window, WM_COMMAND, IDOK, 0);
      return;
    }
    ShowWindow(bar, SW_SHOWNA);  // as a run's start shows it
    FrameworkPumpUntil([] { return false; }, 200);
    // The writing phase, begun long ago: every update finds more time spent.
    const DWORD start = GetTickCount() - 100;
    g_nUpdatePhase.store(UPDATE_PHASE_WRITING);
    int before = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
    for (int i = 0; i < updates; ++i) {
      g_dwUpdatePhaseTick.store(start - static_cast<DWORD>(i) * 15);
      auto begin = std::chrono::steady_clock::now();
      SendMessageA(window, WM_UPDATE_PHASE, UPDATE_PHASE_WRITING, 0);
      FrameworkPaintNow(bar);
      costsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
      int now = static_cast<int>(SendMessageA(bar, PBM_GETPOS, 0, 0));
      moved += now != before ? 1 : 0;
      before = now;
    }
    g_nUpdatePhase.store(UPDATE_PHASE_NONE);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
  });
  dialog.DoModal();
  StopUpdateWorker();
  StopLogger();
  std::filesystem::remove_all(folder);
  if (costsMs.empty()) {
    std::printf("no progress bar found\n");
    return 1;
  }
  std::sort(costsMs.begin(), costsMs.end());
  double sum = 0;
  for (double cost : costsMs) sum += cost;
  std::printf("bar updates: %zu, of which moved the bar: %d\n", costsMs.size(), moved);
  std::printf("GUI thread per update (message + repaint): mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              sum / costsMs.size(), costsMs[costsMs.size() / 2], costsMs[costsMs.size() * 99 / 100], costsMs.back());
  return 0;
}
