// The simulated key: KeyLogic on a VirtualSerialDevice, with a worker thread that sends its
// replies on time and carries out its restarts (unplug and plug in again, or a silent pause).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keysim/device_tree.h"
#include "keysim/key_logic.h"
#include "keysim/virtual_device.h"

namespace keysim {

// The key's USB identity: the key's vendor and product ids and a serial number.
UsbSerialIdentity KeyIdentity(const std::string &serial = "SIM0001");

class SimulatedKey {
 public:
  SimulatedKey(FakeDeviceTree &tree, KeyConfig config = {}, KeyFaults faults = {},
               UsbSerialIdentity identity = KeyIdentity());
  ~SimulatedKey();
  SimulatedKey(const SimulatedKey &) = delete;
  SimulatedKey &operator=(const SimulatedKey &) = delete;

  bool plugIn();
  void unplug();
  bool plugged() const { return device_.plugged(); }
  VirtualSerialDevice &device() { return device_; }

  void setFaults(KeyFaults faults);
  // True once every reply and restart so far has been carried out (false after timeoutMs).
  bool waitUntilQuiet(int timeoutMs);

  // Copies of what the key saw and did, safe to read while it runs.
  std::vector<std::string> commands() const;
  std::string receivedBytes() const;
  std::vector<bool> responseVerdicts() const;
  int challengesIssued() const;
  bool inBootloader() const;
  std::vector<uint8_t> flashedImage() const;
  int flashWrites() const;
  uint16_t appVersion() const;
  uint16_t appType() const;
  int restarts() const;

 private:
  void onReceive(const uint8_t *data, size_t length);
  void run();
  void send(const std::string &bytes, std::unique_lock<std::mutex> &lock);
  void perform(const KeyAction &action, std::unique_lock<std::mutex> &lock);

  VirtualSerialDevice device_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable quiet_;
  KeyLogic logic_;
  std::deque<KeyAction> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  int restarts_ = 0;
  std::thread worker_;
};

}  // namespace keysim
