// What the console's integration tests share: a data folder of their own (the console's log and
// output) and simulated keys in a fake device tree, gone with the test.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/simulated_key.h"

class ConsoleWithKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/vurova2-console-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_data = folder;
  }
  void TearDown() override {
    m_keys.clear();
    std::string command = "rm -rf '" + m_data + "'";
    (void)std::system(command.c_str());
  }
  // A key that restarts in half a second, so runs end quickly.
  static keysim::KeyConfig QuickKey() {
    keysim::KeyConfig config;
    config.restartMs = 500;
    return config;
  }
  keysim::SimulatedKey &addKey(const std::string &serial, keysim::KeyFaults faults = {},
                               keysim::KeyConfig config = QuickKey()) {
    m_keys.push_back(std::make_unique<keysim::SimulatedKey>(m_tree, config, faults, keysim::KeyIdentity(serial)));
    EXPECT_TRUE(m_keys.back()->plugIn());
    return *m_keys.back();
  }
  keysim::FakeDeviceTree m_tree{false};
  std::vector<std::unique_ptr<keysim::SimulatedKey>> m_keys;
  std::string m_data;
};
