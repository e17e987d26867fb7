// The simulated key: KeyLogic on a VirtualSerialDevice, with a worker thread that sends its
// replies on time and carries out its restarts (unplug and plug in again, or a silent pause).
#pragma once
#include <chrono>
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
  bool plugged() const { return m_device.plugged(); }
  VirtualSerialDevice &device() { return m_device; }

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
  // What the key did, each line with its milliseconds since the key was made: lines taken in,
  // replies sent, hang-ups (with the bytes the program left unread) and returns to the bus.
  std::vector<std::string> history() const;
  // Adds a line of the caller's own to the history, such as where a test's run began.
  void mark(const std::string &what);

 private:
  void onReceive(const uint8_t *data, size_t length);
  void run();
  void send(const std::string &bytes, std::unique_lock<std::mutex> &lock);
  void perform(const KeyAction &action, std::unique_lock<std::mutex> &lock);
  void note(const std::string &what);  // with the lock held

  VirtualSerialDevice m_device;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_quiet;
  KeyLogic m_logic;
  std::deque<KeyAction> m_queue;
  bool m_busy = false;
  bool m_stopping = false;
  int m_restarts = 0;
  std::chrono::steady_clock::time_point m_born = std::chrono::steady_clock::now();
  std::vector<std::string> m_history;
  std::thread m_worker;
};

}  // namespace keysim
