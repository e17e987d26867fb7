#include "keysim/simulated_key.h"

#include <chrono>

namespace keysim {
namespace {

// A hang-up throws away what the program has not read yet, so the key lingers after its last
// reply before it vanishes, as a real key takes a while to drop off the bus after its reply.
// Bytes a pseudo-terminal has taken in reach the program's side only once a kernel worker has
// moved them, which on a loaded machine can take tens of milliseconds.
const int kLingerMs = 100;

// The start of a line or reply, enough to tell which it is.
std::string Glimpse(const std::string &text) {
  std::string shown;
  for (char c : text.substr(0, 12)) shown += c == '\r' ? '|' : c;
  return shown;
}

}  // namespace

UsbSerialIdentity KeyIdentity(const std::string &serial) {
  UsbSerialIdentity identity;
  identity.vendorId = KEY_USB_VID;
  identity.productId = KEY_USB_PID;
  identity.serial = serial;
  return identity;
}

SimulatedKey::SimulatedKey(FakeDeviceTree &tree, KeyConfig config, KeyFaults faults, UsbSerialIdentity identity)
    : m_device(tree, std::move(identity)), m_logic(config, std::move(faults)) {
  m_device.setReceiver([this](const uint8_t *data, size_t length) { onReceive(data, length); });
  m_worker = std::thread([this] { run(); });
}

SimulatedKey::~SimulatedKey() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_worker.join();
  m_device.setReceiver(nullptr);
  m_device.unplug(0);
}

bool SimulatedKey::plugIn() { return m_device.plugIn(); }

void SimulatedKey::unplug() { m_device.unplug(kLingerMs); }

void SimulatedKey::setFaults(KeyFaults faults) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_logic.setFaults(std::move(faults));
}

void SimulatedKey::note(const std::string &what) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_born).count();
  // A key left running for hours keeps only its recent past.
  const size_t kKept = 1000;
  if (m_history.size() >= 2 * kKept) m_history.erase(m_history.begin(), m_history.end() - kKept);
  m_history.push_back(std::to_string(ms) + " " + what);
}

void SimulatedKey::onReceive(const uint8_t *data, size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t known = m_logic.commands().size();
  std::vector<KeyAction> actions = m_logic.receive(data, length);
  for (size_t i = known; i < m_logic.commands().size(); ++i) note("got " + Glimpse(m_logic.commands()[i]));
  if (actions.empty()) return;
  m_queue.insert(m_queue.end(), actions.begin(), actions.end());
  m_wake.notify_all();
}

void SimulatedKey::run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return;
    KeyAction action = m_queue.front();
    m_queue.pop_front();
    m_busy = true;
    perform(action, lock);
    m_busy = false;
    if (m_queue.empty()) m_quiet.notify_all();
  }
}

// The device is only called without the lock: its reader thread may be waiting for it.
void SimulatedKey::send(const std::string &bytes, std::unique_lock<std::mutex> &lock) {
  lock.unlock();
  m_device.send(bytes);
  lock.lock();
}

// Runs with the lock held except while it waits; a stop request cuts every wait short.
void SimulatedKey::perform(const KeyAction &action, std::unique_lock<std::mutex> &lock) {
  auto pause = [&](int ms) {
    if (ms > 0) m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    return !m_stopping;
  };
  if (!pause(action.delayMs)) return;
  switch (action.kind) {
    case KeyAction::Kind::kSend:
      note(std::string(action.byteByByte ? "sends byte by byte " : "sends ") + Glimpse(action.bytes));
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
      ++m_restarts;
      if (action.reenumerate) {
        lock.unlock();
        int unread = m_device.unplug(kLingerMs);
        lock.lock();
        note("hung up, " + std::to_string(unread) + " bytes unread");
        if (!action.comeBack) break;
        if (!pause(action.downMs)) return;
        // The key runs its new mode before it shows up on the bus, so a command sent the
        // moment the port is back is answered, never taken for one sent during the restart.
        std::vector<KeyAction> answers = m_logic.restartDone();
        m_queue.insert(m_queue.begin(), answers.begin(), answers.end());
        lock.unlock();
        bool back = m_device.plugIn();
        lock.lock();
        note(back ? "back on the bus" : "could not come back");
        break;
      }
      note("restarts on the bus");
      if (!pause(action.downMs)) return;
      {
        std::vector<KeyAction> answers = m_logic.restartDone();
        m_queue.insert(m_queue.begin(), answers.begin(), answers.end());
      }
      note("restarted");
      break;
    case KeyAction::Kind::kVanish:
      lock.unlock();
      m_device.unplug(0);
      lock.lock();
      note("vanished");
      break;
  }
}

bool SimulatedKey::waitUntilQuiet(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_quiet.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty() && !m_busy; });
}

std::vector<std::string> SimulatedKey::commands() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.commands();
}

std::string SimulatedKey::receivedBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.receivedBytes();
}

std::vector<bool> SimulatedKey::responseVerdicts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.responseVerdicts();
}

int SimulatedKey::challengesIssued() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.challengesIssued();
}

bool SimulatedKey::inBootloader() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.inBootloader();
}

std::vector<uint8_t> SimulatedKey::flashedImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.flashedImage();
}

int SimulatedKey::flashWrites() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.flashWrites();
}

uint16_t SimulatedKey::appVersion() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.appVersion();
}

uint16_t SimulatedKey::appType() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_logic.appType();
}

void SimulatedKey::mark(const std::string &what) {
  std::lock_guard<std::mutex> lock(m_mutex);
  note("-- " + what);
}

std::vector<std::string> SimulatedKey::history() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_history;
}

int SimulatedKey::restarts() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_restarts;
}

}  // namespace keysim
