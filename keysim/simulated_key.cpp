#include "keysim/simulated_key.h"

#include <chrono>

namespace keysim {
namespace {

// A hang-up throws away what the program has not read yet, so the key lingers after its last
// reply before it vanishes.
const int kLingerMs = 30;

}  // namespace

UsbSerialIdentity KeyIdentity(const std::string &serial) {
  UsbSerialIdentity identity;
  identity.vendorId = KEY_USB_VID;
  identity.productId = 0x0007;
  identity.serial = serial;
  return identity;
}

SimulatedKey::SimulatedKey(FakeDeviceTree &tree, KeyConfig config, KeyFaults faults,
                           UsbSerialIdentity identity)
    : device_(tree, std::move(identity)), logic_(config, std::move(faults)) {
  device_.setReceiver([this](const uint8_t *data, size_t length) { onReceive(data, length); });
  worker_ = std::thread([this] { run(); });
}

SimulatedKey::~SimulatedKey() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  device_.setReceiver(nullptr);
  device_.unplug(0);
}

bool SimulatedKey::plugIn() { return device_.plugIn(); }

void SimulatedKey::unplug() { device_.unplug(kLingerMs); }

void SimulatedKey::setFaults(KeyFaults faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  logic_.setFaults(std::move(faults));
}

void SimulatedKey::onReceive(const uint8_t *data, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<KeyAction> actions = logic_.receive(data, length);
  if (actions.empty()) return;
  queue_.insert(queue_.end(), actions.begin(), actions.end());
  wake_.notify_all();
}

void SimulatedKey::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    KeyAction action = queue_.front();
    queue_.pop_front();
    busy_ = true;
    perform(action, lock);
    busy_ = false;
    if (queue_.empty()) quiet_.notify_all();
  }
}

// The device is only called without the lock: its reader thread may be waiting for it.
void SimulatedKey::send(const std::string &bytes, std::unique_lock<std::mutex> &lock) {
  lock.unlock();
  device_.send(bytes);
  lock.lock();
}

// Runs with the lock held except while it waits; a stop request cuts every wait short.
void SimulatedKey::perform(const KeyAction &action, std::unique_lock<std::mutex> &lock) {
  auto pause = [&](int ms) {
    if (ms > 0) wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
  };
  if (!pause(action.delayMs)) return;
  switch (action.kind) {
    case KeyAction::Kind::kSend:
      if (!action.byteByByte) {
        send(action.bytes, lock);
        break;
      }
      for (char c : action.bytes) {
        send(std::string(1, c), lock);
        if (!pause(action.gapMs)) return;
      }
      break;
    case KeyAction::Kind::kRestart:
      ++restarts_;
      if (action.reenumerate) {
        lock.unlock();
        device_.unplug(kLingerMs);
        lock.lock();
        if (!action.comeBack) break;
        if (!pause(action.downMs)) return;
        // The key runs its new mode before it shows up on the bus, so a command sent the
        // moment the port is back is answered, never taken for one sent during the restart.
        std::vector<KeyAction> answers = logic_.restartDone();
        queue_.insert(queue_.begin(), answers.begin(), answers.end());
        lock.unlock();
        device_.plugIn();
        lock.lock();
        break;
      }
      if (!pause(action.downMs)) return;
      {
        std::vector<KeyAction> answers = logic_.restartDone();
        queue_.insert(queue_.begin(), answers.begin(), answers.end());
      }
      break;
    case KeyAction::Kind::kVanish:
      lock.unlock();
      device_.unplug(0);
      lock.lock();
      break;
  }
}

bool SimulatedKey::waitUntilQuiet(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return quiet_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [this] { return queue_.empty() && !busy_; });
}

std::vector<std::string> SimulatedKey::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.commands();
}

std::string SimulatedKey::receivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.receivedBytes();
}

std::vector<bool> SimulatedKey::responseVerdicts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.responseVerdicts();
}

int SimulatedKey::challengesIssued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.challengesIssued();
}

bool SimulatedKey::inBootloader() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.inBootloader();
}

std::vector<uint8_t> SimulatedKey::flashedImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.flashedImage();
}

int SimulatedKey::flashWrites() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.flashWrites();
}

uint16_t SimulatedKey::appVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.appVersion();
}

uint16_t SimulatedKey::appType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logic_.appType();
}

int SimulatedKey::restarts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return restarts_;
}

}  // namespace keysim
