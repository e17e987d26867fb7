// How soon a phase of an update run is a JSON line on stdout: the worker's side (the phase
// event as the engine reports it, on its own thread) and the console's side (its message-only
// window writing the JSON line) as in vurova2-console, with stdout a pipe read by another
// thread. Each delay runs from the event to the line read from the pipe. Prints the figures;
// asserts nothing.
//   bench_console_json [runs]      (default 200; five phases a run)
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "app/console/json_events.h"
#include "app/published_values.h"
#include "app/update_phase.h"
#include "key/key_protocol.h"
#include "win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

LRESULT CALLBACK ConsoleLikeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UPDATE_PHASE) {
    JsonPhase(static_cast<int>(wParam), static_cast<long>(lParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char **argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return 1;
  const int realStdout = dup(STDOUT_FILENO);
  dup2(pipeEnds[1], STDOUT_FILENO);

  std::mutex lock;
  std::vector<Clock::time_point> lineTimes;
  std::thread reader([&] {
    FILE *in = fdopen(pipeEnds[0], "r");
    char *line = nullptr;
    size_t size = 0;
    while (getline(&line, &size, in) > 0) {
      std::lock_guard<std::mutex> guard(lock);
      lineTimes.push_back(Clock::now());
    }
    free(line);
  });

  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ConsoleLikeProc;
  windowClass.lpszClassName = "BenchConsoleWindow";
  RegisterClassExA(&windowClass);
  HWND window = CreateWindowExA(0, "BenchConsoleWindow", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
  g_hMainDlg.store(window);

  std::vector<Clock::time_point> eventTimes;
  std::atomic<bool> done{false};
  std::thread engine([&] {
    struct Event {
      uint32_t code;
      const char *text;
    };
    const Event kEvents[] = {{KEY_EVT_INFO, "Waiting for key to reboot into bootloader"},
                             {KEY_EVT_FLASH, "In bootloader - about to write to flash memory"},
                             {KEY_EVT_REBOOT_APP, "Rebooting to application firmware"},
                             {KEY_EVT_CONFIRM, "Confirming the update"}};
    for (int run = 0; run < runs; ++run) {
      eventTimes.push_back(Clock::now());
      BeginUpdatePhases();
      Sleep(2);
      for (const Event &event : kEvents) {
        eventTimes.push_back(Clock::now());
        NoteUpdatePhaseEvent(event.code, event.text);
        Sleep(2);  // the engine's phases are milliseconds apart at the least
      }
      EndUpdatePhases();
    }
    done = true;
    PostMessageA(window, WM_NULL, 0, 0);
  });
  MSG message;
  while (!done.load() || PeekMessageA(&message, window, 0, 0, PM_NOREMOVE)) {
    if (GetMessageA(&message, nullptr, 0, 0) <= 0) break;
    DispatchMessageA(&message);
  }
  engine.join();
  std::fflush(stdout);
  dup2(realStdout, STDOUT_FILENO);
  close(pipeEnds[1]);
  reader.join();

  std::vector<double> delaysMs;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < eventTimes.size() && i < lineTimes.size(); ++i) {
      delaysMs.push_back(std::chrono::duration<double, std::milli>(lineTimes[i] - eventTimes[i]).count());
    }
  }
  if (delaysMs.empty() || lineTimes.size() != eventTimes.size()) {
    std::printf("events: %zu, lines: %zu\n", eventTimes.size(), lineTimes.size());
    return 1;
  }
  std::sort(delaysMs.begin(), delaysMs.end());
  double sum = 0;
  for (double delay : delaysMs) sum += delay;
  std::printf("phase events: %zu, JSON lines: %zu\n", eventTimes.size(), lineTimes.size());
  std::printf("event to JSON line on stdout: mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n",
              sum / delaysMs.size(), delaysMs[delaysMs.size() / 2], delaysMs[delaysMs.size() * 99 / 100],
              delaysMs.back());
  return 0;
}
