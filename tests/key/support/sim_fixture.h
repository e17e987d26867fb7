// A simulated key plugged into a fake device tree, and a recorder of progress events.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "key/key.h"
#include "keysim/simulated_key.h"
#include "win32/kernel.h"

namespace keytest {

struct ProgressEvent {
  uint32_t code;
  std::string text;
};

// Collects every ProgressCallback call made with its address as the user value.
class ProgressRecorder {
 public:
  static int Callback(uint32_t event, const char *text, uint32_t hardwareType, int32_t bootloaderVersion,
                      int32_t appVersion, int32_t appType, uintptr_t userValue);
  uintptr_t userValue() { return reinterpret_cast<uintptr_t>(this); }
  std::vector<ProgressEvent> events() const;
  std::vector<std::string> texts(uint32_t code) const;
  bool has(uint32_t code, const std::string &text) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<ProgressEvent> m_events;
};

class SimKeyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Plugs in a key and finds its COM number.
  void startKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults = {});
  KeyConnection *open();
  // Commands the key received that start with `letter`.
  int count(char letter) const;

  std::unique_ptr<keysim::FakeDeviceTree> tree;
  std::unique_ptr<keysim::SimulatedKey> key;
  ProgressRecorder progress;
  int comPort = 0;
  KeyConnection *connection = nullptr;
};

// Faults set by a function, for one-line tables.
template <class Set>
keysim::KeyFaults Faults(Set set) {
  keysim::KeyFaults faults;
  set(faults);
  return faults;
}

// The COM number of the one attached key, or 0.
int FindKeyPort();

// A valid image for a bootloader of major number `major`, with the given type.
std::vector<uint8_t> TestImage(uint16_t version, uint16_t type, size_t length = 64);

}  // namespace keytest
