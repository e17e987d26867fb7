// Three simulated keys in one device tree, as vurova2-keysim --keys 3 plugs them: each found by
// its serial number through sysfs, as the program finds a key, also after they restart together.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keysim/key_set.h"
#include "keysim/simulated_key.h"

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Serial number -> tty name, read from the tree's class/tty entries as enumeration reads them.
std::map<std::string, std::string> TtysBySerial(const keysim::FakeDeviceTree &tree) {
  std::map<std::string, std::string> found;
  for (const fs::directory_entry &entry : fs::directory_iterator(fs::path(tree.sysRoot()) / "class/tty")) {
    std::error_code error;
    fs::path interface = fs::canonical(entry.path() / "device", error);
    if (error) continue;
    found[FirstLine(interface.parent_path() / "serial")] = entry.path().filename().string();
  }
  return found;
}

class ThreeKeys : public ::testing::Test {
 protected:
  void plugIn(keysim::KeyConfig config) {
    keysim::KeySetSpec spec;
    spec.count = 3;
    spec.config = config;
    m_plans = keysim::PlanKeys(spec);
    for (const keysim::KeyPlan &plan : m_plans) {
      m_keys.push_back(std::make_unique<keysim::SimulatedKey>(m_tree, plan.config, plan.faults, plan.identity));
      ASSERT_TRUE(m_keys.back()->plugIn());
    }
  }
  keysim::FakeDeviceTree m_tree{false};
  std::vector<keysim::KeyPlan> m_plans;
  std::vector<std::unique_ptr<keysim::SimulatedKey>> m_keys;
};

TEST_F(ThreeKeys, HaveTheirOwnSerialNumbersPortPathsAndNodes) {
  plugIn({});
  std::map<std::string, std::string> ttys = TtysBySerial(m_tree);
  EXPECT_EQ(ttys, (std::map<std::string, std::string>{
                      {"SIM0001", "ttyACM0"}, {"SIM0002", "ttyACM1"}, {"SIM0003", "ttyACM2"}}));
  std::set<std::string> folders;
  for (auto &key : m_keys) folders.insert(m_tree.deviceFolderOf(key->device().ttyName()));
  EXPECT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders.count(""), 0u);
}

// The kernel hands a returning device the lowest free ttyACM number, so keys that leave together
// and come back in another order swap names; the program must follow each by its serial number.
TEST_F(ThreeKeys, ThatRestartTogetherComeBackUnderEachOthersNames) {
  keysim::KeyConfig config;
  config.reenumerate = keysim::KeyConfig::Reenumerate::kAlways;
  config.restartMs = 300;
  plugIn(config);
  std::map<std::string, std::string> before = TtysBySerial(m_tree);
  ASSERT_EQ(before.size(), 3u);

  std::vector<int> ports;
  for (auto &key : m_keys) {
    int fd = ::open((m_tree.devRoot() + "/" + key->device().ttyName()).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios raw;
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    ports.push_back(fd);
  }
  for (int fd : ports) ASSERT_EQ(::write(fd, "b\r", 2), 2);
  // Each reply is read before its key hangs up, so no key waits on an unread reply.
  for (int fd : ports) {
    std::string reply;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reply.find('\r') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd in = {fd, POLLIN, 0};
      char buffer[16];
      ssize_t got = ::poll(&in, 1, 50) > 0 ? ::read(fd, buffer, sizeof(buffer)) : 0;
      if (got > 0) reply.append(buffer, static_cast<size_t>(got));
    }
    EXPECT_EQ(reply, "b O\r");
  }
  for (auto &key : m_keys) {
    ASSERT_TRUE(key->waitUntilQuiet(10000));
    EXPECT_EQ(key->restarts(), 1);
    EXPECT_TRUE(key->plugged());
    EXPECT_TRUE(key->inBootloader());
  }
  for (int fd : ports) ::close(fd);

  std::map<std::string, std::string> after = TtysBySerial(m_tree);
  ASSERT_EQ(after.size(), 3u);
  std::set<std::string> namesBefore, namesAfter;
  for (auto &[serial, tty] : before) namesBefore.insert(tty);
  for (auto &[serial, tty] : after) namesAfter.insert(tty);
  EXPECT_EQ(namesAfter, namesBefore);
  for (auto &key : m_keys) EXPECT_EQ(after[key->device().identity().serial], key->device().ttyName());
  // The stagger decides the order: the key with the shortest restart is back first and takes
  // ttyACM0, and no key is back at its old place.
  std::map<int, std::string> byExtra;
  for (const keysim::KeyPlan &plan : m_plans) byExtra[plan.config.reenumerateExtraMs] = plan.identity.serial;
  ASSERT_EQ(byExtra.size(), 3u);
  std::map<std::string, std::string> expected;
  for (auto &[extra, serial] : byExtra) expected[serial] = "ttyACM" + std::to_string(expected.size());
  EXPECT_EQ(after, expected);
  for (auto &[serial, tty] : before) EXPECT_NE(after[serial], tty) << serial << " came back under its old name";
}

}  // namespace
