// What logging costs the caller, and how fast a burst of lines reaches the file.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "logging/logger.h"
#include "win32/window.h"

namespace {

std::string g_logPath;
std::atomic<HWND> g_listWindow{nullptr};
constexpr UINT kQuit = WM_USER + 901;

LRESULT CALLBACK ListProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LOG_LINE) {
    free(reinterpret_cast<void *>(lParam));
    return 0;
  }
  if (message == kQuit) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The main dialog's part: a thread whose window takes the list lines.
void RunListWindow() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ListProcedure;
  windowClass.lpszClassName = "BenchLogList";
  RegisterClassExA(&windowClass);
  g_listWindow = CreateWindowExA(0, "BenchLogList", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
}

off_t FileSize() {
  struct stat info;
  return stat(g_logPath.c_str(), &info) == 0 ? info.st_size : 0;
}

// Lets the worker write what was logged, so the next round starts with an empty queue.
bool WaitForFileSize(off_t size) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (FileSize() < size) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(1000);
  }
  return true;
}

const std::string kLine(100, 'x');

void BM_LogTextToListAndFile(benchmark::State &state) {
  off_t expected = FileSize();
  int sinceDrain = 0;
  for (auto _ : state) {
    LogText(LOG_TO_LIST | LOG_TO_FILE, kLine.c_str());
    expected += static_cast<off_t>(kLine.size() + 2);
    // The worker writes slower than callers post; drain now and then, outside the timing, so
    // every call is measured with a short queue as in the program.
    if (++sinceDrain == 500) {
      state.PauseTiming();
      if (!WaitForFileSize(expected)) state.SkipWithError("lines did not reach the file");
      sinceDrain = 0;
      state.ResumeTiming();
    }
  }
  if (!WaitForFileSize(expected)) state.SkipWithError("lines did not reach the file");
}
BENCHMARK(BM_LogTextToListAndFile)
    ->Iterations(2000)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Time from the first of 5000 lines logged to the last one on disk.
void BM_BurstOf5000LinesReachesTheFile(benchmark::State &state) {
  char line[128];
  for (auto _ : state) {
    off_t expected = FileSize();
    for (int i = 0; i < 5000; ++i) {
      snprintf(line, sizeof line, "burst line %06d", i);
      LogText(LOG_TO_FILE, line);
      expected += 19;
    }
    if (!WaitForFileSize(expected)) state.SkipWithError("burst did not reach the file");
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_BurstOf5000LinesReachesTheFile)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  char folder[] = "/tmp/vurova2-bench-log-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  g_logPath = std::string(folder) + "/bench.log";
  std::thread list(RunListWindow);
  while (g_listWindow.load() == nullptr) usleep(1000);
  if (StartLogger(g_logPath.c_str(), g_listWindow) != 0) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  PostMessageA(g_listWindow, kQuit, 0, 0);
  list.join();
  std::filesystem::remove_all(folder);
  return 0;
}
