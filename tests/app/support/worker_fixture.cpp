/*
 * Gives each worker test its own temporary data folder, fake device tree, user paths, serial port
 * table and logger, and routes the logger's list and the worker's messages to the dialog double.
 * TearDown undoes these in reverse order: the worker stops first, then the keys, the dialog and
 * the tree, and finally the folder is removed. The helpers plug in simulated keys and keep them
 * alive for the test. They also poll for conditions on the published globals, count a key's
 * commands by their first letter, and read the log file back line by line.
 */
#include "worker_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/user_paths.h"
#include "app/worker_test_seams.h"
#include "discovery/port_list.h"
#include "logging/logger.h"
#include "logging/logger_test_seams.h"
#include "serial/port_interface.h"

void WorkerTest::SetUp() {
  // mkdtemp replaces the six X characters in place, so after the call pattern holds the name of
  // the folder it created.
  char pattern[] = "/tmp/vurova2-worker-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  m_folder = pattern;
  // Set before BuildUserPaths and StartLogger run, so the paths built in this test point into the
  // fresh folder that TearDown deletes.
  setenv("XDG_DATA_HOME", m_folder.c_str(), 1);
  m_tree = std::make_unique<keysim::FakeDeviceTree>();
  BuildUserPaths();
  // The published globals outlive a test, so the port is reset to -2, which the poll tests read as
  // no key published.
  g_nKeyComPort.store(-2);
  InitSerialPorts();
  m_dialog = std::make_unique<DialogDouble>();
  LoggerShortenStartPause();
  ASSERT_EQ(StartLogger(g_szLogFilePath, m_dialog->window()), 0);
  g_hMainDlg.store(m_dialog->window());
}

void WorkerTest::TearDown() {
  // The worker is stopped first because its thread talks to the dialog window and to the devices
  // of the tree destroyed below.
  StopUpdateWorker();
  g_hMainDlg.store(nullptr);
  // Each key holds a reference to the tree, so the keys go before the tree does.
  m_keys.clear();
  m_dialog.reset();
  m_tree.reset();
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

void WorkerTest::startWorker() { ASSERT_EQ(StartUpdateWorker(), 0); }

keysim::SimulatedKey &WorkerTest::addKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults,
                                         const std::string &serial) {
  // Each key is held by unique_ptr, so the reference returned below stays valid when the vector
  // grows.
  m_keys.push_back(std::make_unique<keysim::SimulatedKey>(*m_tree, config, faults, keysim::KeyIdentity(serial)));
  EXPECT_TRUE(m_keys.back()->plugIn());
  return *m_keys.back();
}

bool WorkerTest::waitUntil(const std::function<bool()> &condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the clock, so one that already holds returns true even with a
  // zero timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool WorkerTest::waitForPolls(long count, int timeoutMs) {
  // The target is taken from the count at the time of the call, so only polls that finish
  // afterwards are counted.
  long target = UpdateWorkerPollCount() + count;
  return waitUntil([&] { return UpdateWorkerPollCount() >= target; }, timeoutMs);
}

bool WorkerTest::waitForProbedKey(int timeoutMs) {
  return waitUntil([] { return g_nKeyCount.load(std::memory_order_acquire) == 1 && g_nKeyComPort.load() > 0; },
                   timeoutMs);
}

int WorkerTest::countCommands(const keysim::SimulatedKey &key, char letter) {
  int count = 0;
  for (const std::string &command : key.commands())
    if (!command.empty() && command[0] == letter) ++count;
  return count;
}

std::vector<std::string> WorkerTest::logFileLines() const {
  std::vector<std::string> lines;
  std::ifstream file(g_szLogFilePath);
  std::string line;
  while (std::getline(file, line)) lines.push_back(line);
  return lines;
}

int WorkerTest::comNumberOfKey() {
  PortList *list = PortListCreate();
  EnumeratePorts(list);
  int port = PortListLowestKeyPort(list);
  free(list);
  return port;
}

keysim::KeyConfig AttachedKeyConfig() {
  keysim::KeyConfig config;
  config.bootloaderVersion = 0x1020;
  config.appVersion = 0x102C;
  config.appType = 129;
  // The key stays on the bus while it restarts, and each restart lasts 300 ms.
  config.reenumerate = keysim::KeyConfig::Reenumerate::kNever;
  config.restartMs = 300;
  return config;
}
