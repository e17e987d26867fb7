// A running update worker with a dialog double, a fresh log folder and a fake device tree.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog_double.h"
#include "keysim/simulated_key.h"

class WorkerTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  void startWorker();
  keysim::SimulatedKey &addKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults = {},
                               const std::string &serial = "SIM0001");
  // Polls the condition every 10 ms until it holds or the time runs out.
  static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
  // Waits until the polling thread has finished `count` more polls.
  static bool waitForPolls(long count, int timeoutMs = 15000);
  // Waits until exactly one key has been probed and published.
  bool waitForProbedKey(int timeoutMs = 15000);
  static int countCommands(const keysim::SimulatedKey &key, char letter);
  std::vector<std::string> logFileLines() const;
  // COM number the program gives the key's device (found by a discovery pass).
  static int comNumberOfKey();

  std::string m_folder;
  std::unique_ptr<keysim::FakeDeviceTree> m_tree;
  std::unique_ptr<DialogDouble> m_dialog;
  std::vector<std::unique_ptr<keysim::SimulatedKey>> m_keys;
};

// A key that accepts the built-in image and restarts without leaving the bus.
keysim::KeyConfig AttachedKeyConfig();
