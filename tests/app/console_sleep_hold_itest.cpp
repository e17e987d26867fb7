// vurova2-console keeps the computer up while it writes the key: logind lists its inhibitor while
// the simulated key holds its 'p' reply, and none is left once the run ended, whatever its
// outcome. Where logind cannot be asked, the run goes on and says so once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"
#include "tests/common/mock_system_bus.h"

namespace {

using testsupport::Inhibitor;
using testsupport::MockSystemBus;

// The one inhibitor expected while the key is written, compared whole against what the mock logind
// lists.
const Inhibitor kUpdateHold{"sleep:shutdown:handle-lid-switch", "VARovu Viz 2.0 Ididur Idudari",
                            "Updating the key's firmware: keep it plugged in", "block"};
// The warning that must appear exactly once in the output and once in the log when logind cannot
// be asked, and never when it can.
const char *const kNotHeld = "Sleep could not be held off during this update: keep the computer awake until it ends";
// Long enough for a look at the bus on a loaded machine.
constexpr int kHeldReplyMs = 3000;

// Polls every 10 ms on the steady clock until the condition holds or the deadline passes. The
// condition is tested before the deadline, so one that already holds succeeds even with a timeout
// of 0.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// True once any command line the key received begins with 'p'. That is the write the key holds
// back for kHeldReplyMs, and that hold is the window in which the inhibitor can be seen.
bool ReceivedFlashWrite(const keysim::SimulatedKey &key) {
  auto commands = key.commands();
  return std::any_of(commands.begin(), commands.end(), [](const std::string &line) { return line.rfind('p', 0) == 0; });
}

// Searches again one character past each match, so overlapping matches count too: "aa" in "aaa"
// gives 2.
size_t Occurrences(const std::string &text, const std::string &part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string FileText(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ConsoleSleepHold : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole test is skipped, not failed, when no mock system bus can be started. Otherwise
    // each test gets its own data folder.
    if (!MockSystemBus::Available()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    char folder[] = "/tmp/vurova2-console-hold-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_data = folder;
  }
  void TearDown() override {
    // A console still running after a failed assertion is killed and reaped. Then the key is
    // dropped before its folder is removed.
    if (m_console > 0) {
      kill(m_console, SIGKILL);
      waitpid(m_console, nullptr, 0);
    }
    m_key.reset();
    if (!m_data.empty()) (void)std::system(("rm -rf '" + m_data + "'").c_str());
  }
  keysim::SimulatedKey &plugKey(const keysim::KeyFaults &faults) {
    keysim::KeyConfig config;
    // A short restart keeps the run within the waits below.
    config.restartMs = 500;
    m_key = std::make_unique<keysim::SimulatedKey>(m_tree, config, faults, keysim::KeyIdentity("SIM0001"));
    EXPECT_TRUE(m_key->plugIn());
    return *m_key;
  }
  // Starts the console against the key, on the system bus this process was given.
  void startConsole() {
    // Set in this test process so that the spawned console inherits them through environ. The two
    // roots point the console at the fake device tree, and XDG_DATA_HOME puts its log under
    // m_data, where logFile reads it.
    setenv("VUROVA2_SYSFS_ROOT", m_tree.sysRoot().c_str(), 1);
    setenv("VUROVA2_DEV_ROOT", m_tree.devRoot().c_str(), 1);
    setenv("XDG_DATA_HOME", m_data.c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file, and standard error is duplicated onto it. output() therefore
    // holds both streams in the order they were written, which is what the once-only count of
    // kNotHeld relies on.
    posix_spawn_file_actions_addopen(&actions, 1, (m_data + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char *argv[] = {VUROVA2_CONSOLE, "--wait", "30", nullptr};
    ASSERT_EQ(posix_spawn(&m_console, argv[0], &actions, nullptr, const_cast<char **>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // The console's exit code, -1 when it did not end in time.
  int waitForExit(int timeoutMs) {
    int status = 0;
    // WNOHANG keeps each poll from blocking. m_console is cleared only after the child is reaped,
    // so TearDown never kills a pid that has already been collected. A console ended by a signal
    // also gives -1.
    if (!WaitUntil([&] { return waitpid(m_console, &status, WNOHANG) == m_console; }, timeoutMs)) return -1;
    m_console = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output() const { return FileText(m_data + "/out"); }
  std::string logFile() const {
    return FileText(m_data + "/Quillon Labs/VARovu Viz 2.0 Ididur Idudari/VARovu Viz 2.0 Ididur Idudari.log");
  }

  MockSystemBus m_bus;
  keysim::FakeDeviceTree m_tree{false};
  std::unique_ptr<keysim::SimulatedKey> m_key;
  std::string m_data;
  pid_t m_console = -1;
};

struct HeldRun {
  const char *name;
  // Becomes the key's errorAnswer: an empty string in the completing run, "p" to make the key
  // refuse the flash write.
  const char *refused;  // the key's refusals
  int exitCode;
};

// Lets gtest print a parameter by its name.
void PrintTo(const HeldRun &run, std::ostream *out) { *out << run.name; }

class ConsoleHeldRun : public ConsoleSleepHold, public ::testing::WithParamInterface<HeldRun> {};

TEST_P(ConsoleHeldRun, ListsItsInhibitorWhileTheKeyIsWrittenAndLeavesNone) {
  ASSERT_TRUE(m_bus.StartBus());
  ASSERT_TRUE(m_bus.StartLogind());
  keysim::KeyFaults faults;
  faults.lateReplyMs['p'] = kHeldReplyMs;
  faults.errorAnswer = GetParam().refused;
  keysim::SimulatedKey &key = plugKey(faults);
  startConsole();
  // Nothing is held right after the spawn, before the key is written.
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{});
  ASSERT_TRUE(WaitUntil([&] { return ReceivedFlashWrite(key); }, 30000)) << output();
  // While the key holds its 'p' reply, exactly the update's inhibitor is listed and no other.
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kUpdateHold});
  EXPECT_EQ(waitForExit(60000), GetParam().exitCode) << output();
  // Release is awaited for up to 5 s after the exit, for the refused run as much as for the
  // completed one.
  EXPECT_TRUE(m_bus.WaitForInhibitorCount(0, 5000)) << ::testing::PrintToString(m_bus.Inhibitors());
  EXPECT_EQ(Occurrences(logFile(), kNotHeld), 0u);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConsoleHeldRun,
                         ::testing::Values(HeldRun{"Completed", "", 0}, HeldRun{"FlashWriteRefused", "p", 1}),
                         [](const ::testing::TestParamInfo<HeldRun> &info) { return info.param.name; });

struct UnaskableBus {
  const char *name;
  // Decides what stands in for the system bus: a bus with no logind, whose calls get an error
  // answer, or a socket that never answers.
  std::function<bool(MockSystemBus &)> start;
};

void PrintTo(const UnaskableBus &bus, std::ostream *out) { *out << bus.name; }

class ConsoleWithoutLogind : public ConsoleSleepHold, public ::testing::WithParamInterface<UnaskableBus> {};

TEST_P(ConsoleWithoutLogind, UpdatesTheKeyAndSaysOnceThatSleepWasNotHeldOff) {
  // No logind is started here, so the console cannot hold off sleep. It must still update the key,
  // exit with 0, and give the warning once in the output and once in the log.
  ASSERT_TRUE(GetParam().start(m_bus));
  plugKey({});
  startConsole();
  EXPECT_EQ(waitForExit(60000), 0) << output();
  EXPECT_NE(output().find("Update completed!!"), std::string::npos) << output();
  EXPECT_EQ(Occurrences(output(), kNotHeld), 1u) << output();
  EXPECT_EQ(Occurrences(logFile(), kNotHeld), 1u) << logFile();
}

INSTANTIATE_TEST_SUITE_P(
    Buses, ConsoleWithoutLogind,
    ::testing::Values(UnaskableBus{"ABusThatAnswersWithAnError", [](MockSystemBus &bus) { return bus.StartBus(); }},
                      UnaskableBus{"ABusThatNeverAnswers", [](MockSystemBus &bus) { return bus.StartSilentSocket(); }}),
    [](const ::testing::TestParamInfo<UnaskableBus> &info) { return info.param.name; });

}  // namespace
