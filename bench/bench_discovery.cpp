// Discovery side by side with its peers, interleaved in one run: our EnumeratePorts (one poll of
// the update worker: create, enumerate, query, free), libserialport (sp_list_ports with the
// transport and USB ids of each port) and pyserial's comports(), on this machine's /sys and on a
// generated desktop-shaped tree; then the idle processor share of the program while it polls.
//
//   bench_discovery [--rounds N] [--passes N] [--idle-seconds S] [--no-idle] [--no-tree]
//
// The peers read /sys and /dev only, so the generated tree is shown to all three at /sys and
// /dev in a private mount namespace of this process (needs root; skipped otherwise).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef VUROVA2_HAVE_LIBSERIALPORT
#include <libserialport.h>
#endif

#include "discovery/port_list.h"
#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"
#include "win32/sysfs.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  int rounds = 20;
  int passes = 50;
  int idleSeconds = 30;
  bool idle = true;
  bool tree = true;
  std::string binaryFolder;
};

struct Tool {
  Tool(std::string toolName, std::function<int(int, std::vector<double> *)> toolRun)
      : name(std::move(toolName)), run(std::move(toolRun)) {}
  std::string name;
  // Runs `passes` passes, appends each pass's time in nanoseconds; returns the ports found.
  std::function<int(int passes, std::vector<double> *times)> run;
  std::vector<double> times;
  int found = -1;
};

template <typename Pass>
int TimePasses(int passes, std::vector<double> *times, Pass pass) {
  int found = 0;
  for (int i = 0; i < passes; ++i) {
    auto start = Clock::now();
    found = pass();
    times->push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return found;
}

int OurPass() {
  PortList *list = PortListCreate();
  EnumeratePorts(list);
  int found = 0;
  for (const PortEntry &entry : list->entries) found += entry.inUse ? 1 : 0;
  volatile int keys = PortListCountKeys(list) + PortListLowestKeyPort(list);
  (void)keys;
  std::free(list);
  return found;
}

#ifdef VUROVA2_HAVE_LIBSERIALPORT
int LibserialportPass() {
  struct sp_port **ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK) return -1;
  int found = 0;
  for (; ports[found] != nullptr; ++found) {
    if (sp_get_port_transport(ports[found]) == SP_TRANSPORT_USB) {
      int vid = 0, pid = 0;
      sp_get_port_usb_vid_pid(ports[found], &vid, &pid);
      volatile const char *serial = sp_get_port_usb_serial(ports[found]);
      (void)serial;
    }
  }
  sp_free_port_list(ports);
  return found;
}
#endif

// pyserial runs in Debian's python3, started once; each request is one batch of passes.
// Isolated (-I), so that the serial/ folder of this source tree never stands in for pyserial.
class PyserialHelper {
 public:
  explicit PyserialHelper(const std::string &script) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execl("/usr/bin/python3", "python3", "-I", script.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = fdopen(toChild[1], "w");
    m_out = fdopen(fromChild[0], "r");
  }
  ~PyserialHelper() {
    if (m_in != nullptr) fclose(m_in);
    if (m_out != nullptr) fclose(m_out);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  int run(int passes, std::vector<double> *times) {
    if (m_in == nullptr || m_out == nullptr) return -1;
    fprintf(m_in, "%d\n", passes);
    fflush(m_in);
    std::string line;
    char chunk[4096];
    while (fgets(chunk, sizeof chunk, m_out) != nullptr) {
      line += chunk;
      if (!line.empty() && line.back() == '\n') break;
    }
    std::istringstream words(line);
    std::vector<double> values;
    double value;
    while (words >> value) values.push_back(value);
    if (values.size() != static_cast<size_t>(passes) + 1) return -1;
    times->insert(times->end(), values.begin(), values.end() - 1);
    return static_cast<int>(values.back());
  }

 private:
  pid_t pid_ = -1;
  FILE *m_in = nullptr;
  FILE *m_out = nullptr;
};

bool PyserialAvailable() {
  return std::system("/usr/bin/python3 -I -c 'import serial.tools.list_ports' >/dev/null 2>&1") == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Min(const std::vector<double> &values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Every tool runs `passes` passes in turn, `rounds` times, the order turning each round, so a
// change in the machine's load falls on all of them alike.
void RunSideBySide(const char *title, std::vector<Tool> &tools, const Options &options) {
  for (Tool &tool : tools) tool.run(5, &tool.times);  // warm caches and the peers' start-up
  for (Tool &tool : tools) tool.times.clear();
  for (int round = 0; round < options.rounds; ++round) {
    for (size_t i = 0; i < tools.size(); ++i) {
      Tool &tool = tools[(i + static_cast<size_t>(round)) % tools.size()];
      tool.found = tool.run(options.passes, &tool.times);
    }
  }
  const Tool *serialport = nullptr, *pyserial = nullptr;
  for (const Tool &tool : tools) {
    if (tool.name == "libserialport") serialport = &tool;
    if (tool.name == "pyserial comports()") pyserial = &tool;
  }
  std::printf("\n%s: %d rounds of %d passes each, interleaved\n", title, options.rounds, options.passes);
  std::printf("  %-34s %6s %11s %11s %11s %11s\n", "pass", "ports", "min ms", "median ms", "x libsp", "x pyserial");
  for (const Tool &tool : tools) {
    double median = Median(tool.times);
    auto ratio = [&](const Tool *peer) {
      char text[32];
      if (peer == nullptr || peer->times.empty()) return std::string("-");
      std::snprintf(text, sizeof text, "%.2f", median / Median(peer->times));
      return std::string(text);
    };
    std::printf("  %-34s %6d %11.4f %11.4f %11s %11s\n", tool.name.c_str(), tool.found, Min(tool.times) / 1e6,
                median / 1e6, ratio(serialport).c_str(), ratio(pyserial).c_str());
  }
  std::fflush(stdout);
}

std::vector<Tool> Tools(PyserialHelper *pyserial) {
  std::vector<Tool> tools;
  tools.push_back({"EnumeratePorts, next pass",
                   [](int passes, std::vector<double> *times) { return TimePasses(passes, times, OurPass); }});
  tools.push_back({"EnumeratePorts, walking pass", [](int passes, std::vector<double> *times) {
                     // Forgetting is outside the timing: the pass then walks every entry.
                     int found = 0;
                     for (int i = 0; i < passes; ++i) {
                       win32impl::ForgetSysfsPorts();
                       found = TimePasses(1, times, OurPass);
                     }
                     return found;
                   }});
#ifdef VUROVA2_HAVE_LIBSERIALPORT
  tools.push_back({"libserialport", [](int passes, std::vector<double> *times) {
                     return TimePasses(passes, times, LibserialportPass);
                   }});
#else
  std::printf("libserialport: not built in (install libserialport-dev and reconfigure)\n");
#endif
  if (pyserial != nullptr) {
    tools.push_back({"pyserial comports()",
                     [pyserial](int passes, std::vector<double> *times) { return pyserial->run(passes, times); }});
  }
  return tools;
}

std::string HelperScript() { return VUROVA2_BENCH_SOURCE_DIR "/pyserial_passes.py"; }

// The shape of a real desktop's class/tty: console, ptmx, tty and 57 virtual terminals, four
// legacy ports of which one has a UART, and five USB CDC-ACM ports (a key among them when asked).
void BuildDesktopTree(keysim::FakeDeviceTree &tree, bool withKeyAmongThePorts) {
  for (const char *name : {"console", "ptmx", "tty"}) tree.addVirtualTty(name);
  for (int i = 0; i < 57; ++i) tree.addVirtualTty("tty" + std::to_string(i));
  for (int i = 0; i < 4; ++i) tree.addLegacyPort(i);
  std::ofstream(tree.deviceFolderOf("ttyS0") + "/type") << "4\n";
  for (int i = 0; i < 5; ++i) {
    keysim::UsbSerialIdentity identity;
    bool key = withKeyAmongThePorts && i == 0;
    identity.vendorId = key ? KEY_USB_VID : 0x2341;
    identity.productId = key ? 0x0007 : static_cast<uint16_t>(0x0040 + i);
    identity.serial = "DESK" + std::to_string(i);
    identity.product = key ? "REDere Zud 2.0" : "Board " + std::to_string(i);
    tree.addUsbAcm(identity, "/dev/null");
  }
}

void RunOnRealSys(const Options &options) {
  ::unsetenv("VUROVA2_SYSFS_ROOT");
  ::unsetenv("VUROVA2_DEV_ROOT");
  std::unique_ptr<PyserialHelper> pyserial;
  if (PyserialAvailable())
    pyserial = std::make_unique<PyserialHelper>(HelperScript());
  else
    std::printf("pyserial: python3-serial is not installed\n");
  int entries = 0;
  for (const auto &entry : fs::directory_iterator("/sys/class/tty")) entries += entry.exists() ? 1 : 0;
  std::vector<Tool> tools = Tools(pyserial.get());
  std::string title = "This machine's /sys (" + std::to_string(entries) + " class/tty entries)";
  RunSideBySide(title.c_str(), tools, options);
}

// The tree at /sys and /dev of this process only: the peers know no other place to look.
void RunOnDesktopTree(const Options &options) {
  if (geteuid() != 0) {
    std::printf("\nGenerated desktop tree: skipped (a private mount namespace needs root)\n");
    return;
  }
  keysim::FakeDeviceTree tree(false);
  BuildDesktopTree(tree, true);
  // Legacy ports as the host's own nodes, so libserialport's probe of each UART asks the kernel.
  for (int i = 0; i < 4; ++i) {
    std::string node = tree.devRoot() + "/ttyS" + std::to_string(i);
    ::mknod(node.c_str(), S_IFCHR | 0660, makedev(4, 64 + i));
  }
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(tree.sysRoot().c_str(), "/sys", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
      ::mount(tree.devRoot().c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0) {
    std::printf("\nGenerated desktop tree: skipped (mount namespace: %s)\n", std::strerror(errno));
    return;
  }
  ::unsetenv("VUROVA2_SYSFS_ROOT");
  ::unsetenv("VUROVA2_DEV_ROOT");
  win32impl::ForgetSysfsPorts();
  std::unique_ptr<PyserialHelper> pyserial;
  if (PyserialAvailable()) pyserial = std::make_unique<PyserialHelper>(HelperScript());
  std::vector<Tool> tools = Tools(pyserial.get());
  RunSideBySide("Generated desktop tree (60 virtual ttys, 4 legacy ports of which 1 with a UART, 5 USB CDC-ACM)", tools,
                options);
}

// ---- idle processor share of the program while it polls ------------------------------------

// Processor time of every thread of the process: the scheduler's own count in nanoseconds
// (/proc/<pid>/task/*/schedstat), and the clock-tick count of /proc/<pid>/stat as a cross-check.
struct CpuTime {
  double scheduled = -1;
  double ticked = -1;
};

CpuTime ProcessCpu(pid_t pid) {
  CpuTime time;
  std::string folder = "/proc/" + std::to_string(pid);
  std::error_code error;
  double nanoseconds = 0;
  for (const auto &task : fs::directory_iterator(folder + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double onCpu = 0;
    if (schedstat >> onCpu) nanoseconds += onCpu;
  }
  if (!error) time.scheduled = nanoseconds / 1e9;
  std::ifstream stat(folder + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  if (close == std::string::npos) return time;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  time.ticked = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return time;
}

pid_t Start(const std::vector<std::string> &arguments, const std::vector<std::string> &environment) {
  std::vector<char *> argv, envp;
  for (const std::string &argument : arguments) argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  for (const std::string &variable : environment) envp.push_back(const_cast<char *>(variable.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<std::string> BaseEnvironment(const std::string &dataHome) {
  std::vector<std::string> environment = {"XDG_DATA_HOME=" + dataHome, "HOME=" + dataHome, "QT_QPA_PLATFORM=offscreen"};
  if (const char *path = std::getenv("PATH")) environment.push_back(std::string("PATH=") + path);
  return environment;
}

// Share of one core the program uses over the measured seconds, after it has settled.
void MeasureIdle(const char *what, const std::vector<std::string> &arguments, std::vector<std::string> environment,
                 const Options &options) {
  char pattern[] = "/tmp/vurova2-idle-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  std::string dataHome = pattern;
  for (const std::string &variable : BaseEnvironment(dataHome)) environment.push_back(variable);
  pid_t pid = Start(arguments, environment);
  if (pid <= 0) {
    std::printf("  %-64s could not start %s\n", what, arguments[0].c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));  // the logger's start and the first probe
  CpuTime before = ProcessCpu(pid);
  std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
  CpuTime after = ProcessCpu(pid);
  bool alive = ::kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0;
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove_all(dataHome);
  if (!alive || before.scheduled < 0 || after.scheduled < 0) {
    std::printf("  %-64s ended before the measurement did\n", what);
    return;
  }
  double seconds = options.idleSeconds;
  std::printf("  %-64s %6.3f %%  (%.1f ms in %d s; clock ticks: %.2f %%)\n", what,
              100.0 * (after.scheduled - before.scheduled) / seconds, 1000.0 * (after.scheduled - before.scheduled),
              options.idleSeconds, 100.0 * (after.ticked - before.ticked) / seconds);
  std::fflush(stdout);
}

void RunIdle(const Options &options) {
  std::string console = options.binaryFolder + "/vurova2-console";
  std::string program = options.binaryFolder + "/vurova2";
  std::printf("\nIdle share of one core while polling, from /proc over %d s\n", options.idleSeconds);
  const std::vector<std::string> consoleArguments = {console, "--no-update", "--wait", "3600"};
  MeasureIdle("vurova2-console --no-update, this machine's /sys, no key", consoleArguments, {}, options);
  {
    keysim::FakeDeviceTree desktop(false);
    BuildDesktopTree(desktop, false);
    std::vector<std::string> roots = {"VUROVA2_SYSFS_ROOT=" + desktop.sysRoot(),
                                      "VUROVA2_DEV_ROOT=" + desktop.devRoot(),
                                      "VUROVA2_DRIVER_STORE=" + desktop.driverStore()};
    MeasureIdle("vurova2-console --no-update, desktop tree, no key", consoleArguments, roots, options);
    // The console ends once it has shown a key; the program's window stays, so it shows the
    // cost of polling with a key attached (its dialog's 500 ms timer included).
    MeasureIdle("vurova2 (offscreen), desktop tree, no key", {program}, roots, options);
    keysim::SimulatedKey key(desktop);
    if (key.plugIn()) MeasureIdle("vurova2 (offscreen), desktop tree, one key", {program}, roots, options);
  }
  {
    keysim::FakeDeviceTree small(false);
    for (int i = 0; i < 4; ++i) small.addLegacyPort(i);
    std::vector<std::string> roots = {"VUROVA2_SYSFS_ROOT=" + small.sysRoot(), "VUROVA2_DEV_ROOT=" + small.devRoot(),
                                      "VUROVA2_DRIVER_STORE=" + small.driverStore()};
    MeasureIdle("vurova2-console --no-update, test-sized tree (4 legacy), no key", consoleArguments, roots, options);
  }
}

bool ParseOptions(int argc, char **argv, Options *options) {
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    bool hasValue = i + 1 < argc;
    if (option == "--rounds" && hasValue)
      options->rounds = std::max(1, std::atoi(argv[++i]));
    else if (option == "--passes" && hasValue)
      options->passes = std::max(1, std::atoi(argv[++i]));
    else if (option == "--idle-seconds" && hasValue)
      options->idleSeconds = std::max(1, std::atoi(argv[++i]));
    else if (option == "--no-idle")
      options->idle = false;
    else if (option == "--no-tree")
      options->tree = false;
    else
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--rounds N] [--passes N] [--idle-seconds S] [--no-idle] [--no-tree]\n", argv[0]);
    return 64;
  }
  options.binaryFolder = fs::canonical("/proc/self/exe").parent_path().parent_path().string();
  RunOnRealSys(options);
  if (options.idle) RunIdle(options);
  // Last: the mount namespace stays with this process.
  if (options.tree) RunOnDesktopTree(options);
  return 0;
}
