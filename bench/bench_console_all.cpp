// Updating many keys at once: `vurova2-console --all --json --wait 60` against N simulated keys in
// one fake device tree, with keys that stay attached across their restarts and with keys that
// re-enumerate (each kind with the key's default restart time). Prints per run the wall time and
// the processor time of the console and every process it waited for, in all and per key, and at
// the end the medians and each N's wall time over one key's. Asserts nothing about time; a run
// whose console does not end with 0 or whose keys were not each written once is a FAILED line
// (and the exit code is 1).
//   bench_console_all [--keys 1,2,4,8,16] [--kinds attached,reenumerating] [--runs 1]
//                     [--no-stagger] [--options-query N] [--console PATH]
// --no-stagger: re-enumerating keys all take the same time to come back (by default each key
// that re-enumerates stays away up to a second longer, as vurova2-keysim --keys makes them).
// The console follows a key off the bus only when its bootloader has major number 0 (whose keys
// cannot take the built-in image) or when the version query that decides the update's options
// goes unanswered: a re-enumerating key leaves its Nth 'v' unanswered (--options-query, default 3:
// the probe's, the run's first query, then that one, as one console asks for one key; 0: none).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "keysim/key_set.h"
#include "keysim/simulated_key.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  std::vector<int> counts = {1, 2, 4, 8, 16};
  std::vector<std::string> kinds = {"attached", "reenumerating"};
  int runs = 1;
  bool stagger = true;
  int optionsQuery = 3;
  std::string console = VUROVA2_CONSOLE;
};

struct Outcome {
  std::string kind;
  int keys = 0;
  int run = 0;
  bool ok = false;
  double wallS = 0;
  double cpuS = 0;      // the console and the processes it waited for
  double keysCpuS = 0;  // the simulated keys, in this process
  int staggerMs = 0;    // the longest extra restart of a key
};

double Seconds(const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

double CpuSeconds(const rusage &usage) { return Seconds(usage.ru_utime) + Seconds(usage.ru_stime); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

bool SplitList(const char *text, std::vector<std::string> *items) {
  items->clear();
  std::string list = text;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma == start) return false;
    items->push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return !items->empty();
}

int ParseSettings(int argc, char **argv, Settings *settings) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    bool hasValue = i + 1 < argc;
    std::vector<std::string> items;
    if (option == "--keys" && hasValue && SplitList(argv[++i], &items)) {
      settings->counts.clear();
      for (const std::string &item : items) {
        int count = std::atoi(item.c_str());
        if (count < 1 || count > 32) return -1;
        settings->counts.push_back(count);
      }
    } else if (option == "--kinds" && hasValue && SplitList(argv[++i], &items)) {
      for (const std::string &item : items) {
        if (item != "attached" && item != "reenumerating") return -1;
      }
      settings->kinds = items;
    } else if (option == "--runs" && hasValue) {
      settings->runs = std::atoi(argv[++i]);
      if (settings->runs < 1) return -1;
    } else if (option == "--options-query" && hasValue) {
      settings->optionsQuery = std::atoi(argv[++i]);
      if (settings->optionsQuery < 0) return -1;
    } else if (option == "--no-stagger") {
      settings->stagger = false;
    } else if (option == "--console" && hasValue) {
      settings->console = argv[++i];
    } else if (option == "--help") {
      return 1;
    } else {
      return -1;
    }
  }
  return 0;
}

struct ConsoleResult {
  int exitCode = -1;  // -1: killed or not run
  bool timedOut = false;
  double wallS = 0;
  rusage usage{};
};

// Runs the console in a process group of its own, so that a run past its deadline is ended with
// every child it started. The keys' threads run on in this process, so the child calls nothing
// but async-signal-safe functions between fork and exec: all it needs is made before.
ConsoleResult RunConsole(const Settings &settings, const keysim::FakeDeviceTree &tree, const std::string &data,
                         int deadlineS) {
  ConsoleResult result;
  std::vector<std::string> environment = {"VUROVA2_SYSFS_ROOT=" + tree.sysRoot(), "VUROVA2_DEV_ROOT=" + tree.devRoot(),
                                          "XDG_DATA_HOME=" + data};
  for (char **entry = environ; *entry != nullptr; ++entry) {
    std::string name(*entry, strcspn(*entry, "="));
    if (name != "VUROVA2_SYSFS_ROOT" && name != "VUROVA2_DEV_ROOT" && name != "XDG_DATA_HOME")
      environment.push_back(*entry);
  }
  std::vector<char *> envp;
  for (std::string &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = settings.console;
  std::vector<std::string> arguments = {program, "--all", "--json", "--wait", "60"};
  std::vector<char *> argv;
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out = open((data + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = open((data + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return result;
  }
  fflush(stdout);
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  if (pid < 0) return result;
  setpgid(pid, pid);  // also here, so the group exists before the watchdog may need it
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (!ended.wait_for(guard, std::chrono::seconds(deadlineS), [&] { return done; })) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
    }
  });
  int status = 0;
  pid_t reaped;
  while ((reaped = wait4(pid, &status, 0, &result.usage)) < 0 && errno == EINTR) {
  }
  result.wallS = std::chrono::duration<double>(Clock::now() - start).count();
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  if (reaped == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

// The usage error the console reported on stdout, or "".
std::string UsageError(const std::string &data) {
  std::ifstream in(data + "/stdout");
  std::string line;
  while (std::getline(in, line)) {
    nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object() && event.value("event", "") == "usage_error") return event.value("message", "");
  }
  return "";
}

std::string LastLines(const std::string &path, size_t count) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::string text;
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    text += "    " + lines[i] + "\n";
  return text;
}

Outcome RunOnce(const Settings &settings, const std::string &kind, int count, int run) {
  Outcome outcome;
  outcome.kind = kind;
  outcome.keys = count;
  outcome.run = run;
  char folder[] = "/tmp/vurova2-bench-all-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    printf("FAILED %s keys=%d run=%d: no data folder\n", kind.c_str(), count, run);
    return outcome;
  }
  std::string data = folder;
  keysim::FakeDeviceTree tree(false);
  keysim::KeySetSpec spec;
  spec.count = count;
  bool reenumerates = kind == "reenumerating";
  spec.config.reenumerate =
      reenumerates ? keysim::KeyConfig::Reenumerate::kAlways : keysim::KeyConfig::Reenumerate::kNever;
  spec.config.restartMs = keysim::DefaultRestartMs(reenumerates);
  if (reenumerates && settings.optionsQuery > 0) {
    spec.faults.noAnswer = "v";
    spec.faults.onlyNth['v'] = {settings.optionsQuery};
  }
  std::vector<std::unique_ptr<keysim::SimulatedKey>> keys;
  for (keysim::KeyPlan plan : keysim::PlanKeys(spec)) {
    if (!settings.stagger) plan.config.reenumerateExtraMs = 0;
    if (reenumerates) outcome.staggerMs = std::max(outcome.staggerMs, plan.config.reenumerateExtraMs);
    keys.push_back(std::make_unique<keysim::SimulatedKey>(tree, plan.config, plan.faults, plan.identity));
    if (!keys.back()->plugIn()) {
      printf("FAILED %s keys=%d run=%d: could not plug in simulated key %zu\n", kind.c_str(), count, run, keys.size());
      std::filesystem::remove_all(data);
      return outcome;
    }
  }

  rusage selfBefore{}, selfAfter{};
  getrusage(RUSAGE_SELF, &selfBefore);
  ConsoleResult console = RunConsole(settings, tree, data, 120 + 10 * count);
  for (auto &key : keys) key->waitUntilQuiet(5000);
  getrusage(RUSAGE_SELF, &selfAfter);
  outcome.wallS = console.wallS;
  outcome.cpuS = CpuSeconds(console.usage);
  outcome.keysCpuS = CpuSeconds(selfAfter) - CpuSeconds(selfBefore);

  std::string writes;
  bool eachOnce = true;
  for (auto &key : keys) {
    int written = key->flashWrites();
    eachOnce = eachOnce && written == 1;
    writes += (writes.empty() ? "" : ",") + std::to_string(written);
  }
  outcome.ok = console.exitCode == 0 && eachOnce;
  printf("%-13s %4d %4d %5d %9.2f %9.3f %9.2f %9.3f %9.2f %8d\n", kind.c_str(), count, run, console.exitCode,
         outcome.wallS, outcome.wallS / count, outcome.cpuS, outcome.cpuS / count, outcome.keysCpuS, outcome.staggerMs);
  if (!outcome.ok) {
    std::string why;
    if (console.timedOut)
      why = "the console was still running after " + std::to_string(120 + 10 * count) + " s and was killed";
    else if (console.exitCode == 127)
      why = "the console could not be started (" + settings.console + ")";
    else if (console.exitCode == 64)
      why = "the console refused its arguments (exit 64, usage error: " + UsageError(data) +
            "): a console without --all?";
    else if (console.exitCode != 0)
      why = "the console exited with " + std::to_string(console.exitCode);
    else
      why = "the console exited with 0";
    printf("FAILED %s keys=%d run=%d: %s; flash writes per key %s (each key must be written once)\n", kind.c_str(),
           count, run, why.c_str(), writes.c_str());
    std::string tail = console.exitCode == 64 ? "" : LastLines(data + "/stderr", 5);
    if (!tail.empty()) printf("  the console's last lines on stderr:\n%s", tail.c_str());
  }
  fflush(stdout);
  keys.clear();
  std::filesystem::remove_all(data);
  return outcome;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char **argv) {
  Settings settings;
  int parsed = ParseSettings(argc, argv, &settings);
  if (parsed != 0) {
    fprintf(parsed > 0 ? stdout : stderr,
            "usage: %s [--keys 1,2,4,8,16] [--kinds attached,reenumerating] [--runs 1] [--no-stagger]\n"
            "          [--options-query N] [--console PATH]\n"
            "Updates N simulated keys (1 to 32 each) with vurova2-console --all --json --wait 60, runs\n"
            "times each, and prints wall and processor time per run and per key.\n"
            "  --kinds        keys that stay attached across restarts, keys that leave the bus\n"
            "  --no-stagger   re-enumerating keys come back after the same time (by default each\n"
            "                 stays away up to a second longer, as vurova2-keysim --keys makes them)\n"
            "  --options-query N  a re-enumerating key leaves its Nth 'v' unanswered (default 3, as\n"
            "                 one console asks one key; 0: none), since the console follows a key of\n"
            "                 this bootloader off the bus only when that query goes unanswered\n"
            "  --console PATH the console to run (default: this build's)\n",
            argv[0]);
    return parsed > 0 ? 0 : 2;
  }
  printf("vurova2-console --all --json --wait 60: %s\n", settings.console.c_str());
  printf(
      "load average %s at the start; re-enumerating restarts %s\n", LoadAverage().c_str(),
      settings.stagger ? "staggered as vurova2-keysim --keys does (stagger_ms: the longest extra)" : "not staggered");
  if (settings.optionsQuery > 0)
    printf("re-enumerating keys leave their 'v' number %d unanswered, so that the console follows them off the bus\n",
           settings.optionsQuery);
  printf("%-13s %4s %4s %5s %9s %9s %9s %9s %9s %8s\n", "kind", "keys", "run", "exit", "wall_s", "wall/key", "cpu_s",
         "cpu/key", "keys_cpu", "stagger");
  std::vector<Outcome> outcomes;
  for (const std::string &kind : settings.kinds) {
    for (int count : settings.counts) {
      for (int run = 1; run <= settings.runs; ++run) outcomes.push_back(RunOnce(settings, kind, count, run));
    }
  }
  printf("load average %s at the end\n\n", LoadAverage().c_str());

  // Medians of the runs that succeeded; each N's wall time over one key's of the same kind.
  printf("%-13s %4s %5s %9s %9s %9s %9s %10s\n", "kind", "keys", "runs", "wall_s", "wall/key", "cpu_s", "cpu/key",
         "wall/1key");
  bool failed = std::any_of(outcomes.begin(), outcomes.end(), [](const Outcome &outcome) { return !outcome.ok; });
  for (const std::string &kind : settings.kinds) {
    std::map<int, std::vector<double>> walls, cpus;
    for (const Outcome &outcome : outcomes) {
      if (outcome.kind == kind && outcome.ok) {
        walls[outcome.keys].push_back(outcome.wallS);
        cpus[outcome.keys].push_back(outcome.cpuS);
      }
    }
    double oneKey = walls.count(1) ? Median(walls[1]) : 0;
    for (int count : settings.counts) {
      if (!walls.count(count)) {
        printf("%-13s %4d %5d   (no run succeeded)\n", kind.c_str(), count, 0);
        continue;
      }
      double wall = Median(walls[count]);
      double cpu = Median(cpus[count]);
      char ratio[16] = "-";
      if (oneKey > 0) snprintf(ratio, sizeof(ratio), "%.2f", wall / oneKey);
      printf("%-13s %4d %5zu %9.2f %9.3f %9.2f %9.3f %10s\n", kind.c_str(), count, walls[count].size(), wall,
             wall / count, cpu, cpu / count, ratio);
    }
  }
  if (failed) printf("\nFAILED: some runs did not update every key once with exit code 0 (see above)\n");
  return failed ? 1 : 0;
}
