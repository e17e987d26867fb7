// The update worker while it only polls: processor time with no key and with one key attached,
// and resident memory across 10000 discovery passes (a poll's work).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "discovery/port_list.h"
#include "keysim/simulated_key.h"
#include "serial/port_interface.h"

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // User and system time added together; the microsecond parts are summed before dividing, so
  // 600000 and 500000 µs add 1.1 s.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second statm field is resident pages, multiplied by 4 to give KiB for 4 KiB pages.
  return resident * 4;
}

int PollSeconds() {
  const char *text = std::getenv("VUROVA2_BENCH_POLL_SECONDS");
  // The environment variable overrides the 30-second default; atoi gives 0 for non-numeric text.
  return text != nullptr ? std::atoi(text) : 30;
}

// Share of one core the process uses while the worker polls for the given time.
double CpuPercentWhilePolling(int seconds) {
  double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // 3 s of processor time over 30 s gives 10; the figure can exceed 100 when several threads are
  // busy.
  return 100.0 * (ProcessCpuSeconds() - before) / seconds;
}

void BM_WorkerPollingCpu(benchmark::State &state) {
  keysim::FakeDeviceTree tree;
  // Four legacy ports give each poll ports to walk besides the key's.
  for (int i = 0; i < 4; ++i) tree.addLegacyPort(i);
  InitSerialPorts();
  // The published port is set to -2 before the worker starts; the wait below needs it to become
  // positive.
  g_nKeyComPort.store(-2);
  StartUpdateWorker();
  keysim::KeyConfig config;
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  keysim::SimulatedKey key(tree, config);
  for (auto _ : state) {
    state.counters["cpu_percent_no_key"] = CpuPercentWhilePolling(PollSeconds());
    key.plugIn();
    // Waits until the worker has published exactly one key and a positive port for it.
    while (g_nKeyCount.load() != 1 || g_nKeyComPort.load() <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // past the probe
    state.counters["cpu_percent_one_key"] = CpuPercentWhilePolling(PollSeconds());
  }
  StopUpdateWorker();
}
BENCHMARK(BM_WorkerPollingCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TenThousandPollsMemory(benchmark::State &state) {
  keysim::FakeDeviceTree tree;
  for (int i = 0; i < 4; ++i) tree.addLegacyPort(i);
  keysim::SimulatedKey key(tree);
  key.plugIn();
  // One poll: a fresh list, a full enumeration, both key queries, then the list is freed.
  auto poll = [] {
    PortList *list = PortListCreate();
    EnumeratePorts(list);
    benchmark::DoNotOptimize(PortListLowestKeyPort(list));
    benchmark::DoNotOptimize(PortListCountKeys(list));
    free(list);
  };
  // The warm-up runs before the measured loop.
  for (int warmUp = 0; warmUp < 1000; ++warmUp) poll();  // the allocator settles first
  for (auto _ : state) {
    long before = ResidentKib();
    for (int count = 0; count < 10000; ++count) poll();
    // The difference may be negative if pages were released.
    state.counters["rss_growth_kib"] = static_cast<double>(ResidentKib() - before);
  }
}
BENCHMARK(BM_TenThousandPollsMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
