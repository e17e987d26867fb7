// The soak: many update runs in a row in one process against simulated keys, every other run
// a success and the others a random cell of the fault matrix. Each run must end as its cell
// allows; resident memory, open file descriptors, threads and kernel handles must stay flat
// from run 50 on. Not part of CI: bench_soak [runs] [seed] ["step" "fault"]; with a step and a
// fault named as the matrix names them, every run plays that one cell (to chase a rare outcome).
#include <dirent.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/app/support/fault_matrix.h"
#include "win32/hooks.h"

namespace {

struct Sample {
  int run;
  long rssKb;
  long heapKb;  // bytes the allocator has handed out and not had back, over every arena
  int fds;
  int threads;
  size_t handles;
};

long StatusField(const char *name) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == name) {
      long value = 0;
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// In use = taken from the system minus free chunks; malloc_info counts every arena (threads
// allocate in their own), mallinfo2 only the main one. Flat in-use beside a rising RSS means
// fragmentation, not growth.
long HeapInUseKb() {
  char *text = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&text, &size);
  if (stream == nullptr) return -1;
  malloc_info(0, stream);
  std::fclose(stream);
  std::string xml(text, size);
  std::free(text);
  // The totals follow the last arena: <total type="fast" .. size="F"/>, <total type="rest" ..
  // size="R"/>, <system type="current" size="S"/>.
  auto valueAfter = [&xml](const std::string &tag) -> long {
    size_t at = xml.rfind(tag);
    if (at == std::string::npos) return -1;
    at = xml.find("size=\"", at);
    return at == std::string::npos ? -1 : std::atol(xml.c_str() + at + 6);
  };
  long fast = valueAfter("<total type=\"fast\"");
  long rest = valueAfter("<total type=\"rest\"");
  long system = valueAfter("<system type=\"current\"");
  if (fast < 0 || rest < 0 || system < 0) return -1;
  return (system - fast - rest) / 1024;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 3;  // ".", ".." and the folder's own descriptor
}

Sample Take(int run) {
  return {run,
          StatusField("VmRSS:"),
          HeapInUseKb(),
          OpenDescriptors(),
          static_cast<int>(StatusField("Threads:")),
          Win32OpenHandleCount()};
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 12;
  std::mt19937 random(seed);
  std::vector<std::pair<const matrix::Step *, matrix::Fault>> faulty;
  for (const matrix::Step &step : matrix::Steps()) {
    for (matrix::Fault fault : matrix::FaultsFor(step)) {
      if (fault != matrix::Fault::kNone) faulty.emplace_back(&step, fault);
    }
  }
  const matrix::Step *onlyStep = nullptr;
  matrix::Fault onlyFault = matrix::Fault::kNone;
  if (argc > 4) {
    for (const matrix::Step &step : matrix::Steps()) {
      for (matrix::Fault fault : matrix::FaultsFor(step)) {
        if (std::string(step.name) == argv[3] && std::string(matrix::FaultName(fault)) == argv[4]) {
          onlyStep = &step;
          onlyFault = fault;
        }
      }
    }
    if (onlyStep == nullptr) {
      std::fprintf(stderr, "no cell \"%s\" x \"%s\"\n", argv[3], argv[4]);
      return 2;
    }
  }
  matrix::MatrixRig rig;
  std::vector<Sample> samples;
  int unexpected = 0;
  double seconds = 0;
  for (int run = 1; run <= runs; ++run) {
    const matrix::Step *step = &matrix::Steps()[0];
    matrix::Fault fault = matrix::Fault::kNone;
    if (onlyStep != nullptr) {
      step = onlyStep;
      fault = onlyFault;
    } else if (run % 2 == 0) {
      auto pick = faulty[random() % faulty.size()];
      step = pick.first;
      fault = pick.second;
    }
    matrix::Observed observed = rig.run(*step, fault);
    seconds += observed.seconds;
    std::string why;
    if (!matrix::Matches(matrix::ExpectedOf(*step, fault), observed, &why)) {
      ++unexpected;
      std::printf("run %d: %s x %s: %s (%s)\n", run, step->name, matrix::FaultName(fault), why.c_str(),
                  matrix::Describe(observed.outcome, observed.reason, observed.detail).c_str());
      std::printf("%s\n", observed.trace.c_str());
    }
    if (run == 1 || run % 50 == 0) {
      samples.push_back(Take(run));
      const Sample &s = samples.back();
      std::printf("run %4d  rss %6ld kB  heap %6ld kB  fds %3d  threads %3d  handles %4zu  unexpected %d\n", s.run,
                  s.rssKb, s.heapKb, s.fds, s.threads, s.handles, unexpected);
      std::fflush(stdout);
    }
  }
  // Flat from run 50: the largest value of the later samples against the one at run 50.
  Sample base{}, top{};
  bool haveBase = false;
  for (const Sample &s : samples) {
    if (s.run < 50) continue;
    if (!haveBase) {
      base = top = s;
      haveBase = true;
    }
    top.rssKb = std::max(top.rssKb, s.rssKb);
    top.heapKb = std::max(top.heapKb, s.heapKb);
    top.fds = std::max(top.fds, s.fds);
    top.threads = std::max(top.threads, s.threads);
    top.handles = std::max(top.handles, s.handles);
  }
  std::printf("runs %d, unexpected outcomes %d, time in runs %.0f s\n", runs, unexpected, seconds);
  if (haveBase) {
    std::printf(
        "from run 50: rss %ld -> max %ld kB, heap in use %ld -> max %ld kB, fds %d -> max %d, threads %d -> max %d, "
        "handles %zu -> max %zu\n",
        base.rssKb, top.rssKb, base.heapKb, top.heapKb, base.fds, top.fds, base.threads, top.threads, base.handles,
        top.handles);
  }
  return unexpected == 0 ? 0 : 1;
}
