/*
 * Supports the simulated-key tests. A recorder keeps each progress callback under a mutex and
 * finds itself through its address passed as the user value. The fixture owns a fresh fake device
 * tree per test; startKey plugs a key in and finds its COM number, open connects with the
 * recorder's callback, and TearDown closes the connection before the key and tree are released.
 */
#include "tests/key/support/sim_fixture.h"

#include <cstdlib>

#include "discovery/port_list.h"
#include "serial/port_interface.h"

namespace keytest {

// A zero user value records nothing, and a null text is stored as "(null)"; the callback always
// returns 0.
int ProgressRecorder::Callback(uint32_t event, const char *text, uint32_t, int32_t, int32_t, int32_t,
                               uintptr_t userValue) {
  auto *self = reinterpret_cast<ProgressRecorder *>(userValue);
  if (!self) return 0;
  std::lock_guard<std::mutex> lock(self->m_mutex);
  self->m_events.push_back({event, text ? text : "(null)"});
  return 0;
}

// Returns a copy taken under the lock, so texts and has scan it without holding the mutex.
std::vector<ProgressEvent> ProgressRecorder::events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

std::vector<std::string> ProgressRecorder::texts(uint32_t code) const {
  std::vector<std::string> found;
  for (const ProgressEvent &event : events()) {
    if (event.code == code) found.push_back(event.text);
  }
  return found;
}

bool ProgressRecorder::has(uint32_t code, const std::string &text) const {
  for (const ProgressEvent &event : events()) {
    if (event.code == code && event.text == text) return true;
  }
  return false;
}

int FindKeyPort() {
  PortList *list = PortListCreate();
  if (!list) return 0;
  EnumeratePorts(list);
  int port = PortListLowestKeyPort(list);
  free(list);
  return port;
}

// Past the header each byte is i*7 truncated to 8 bits, so byte 40 is 280 & 0xFF = 24; a length
// under 10 keeps only part of the header.
std::vector<uint8_t> TestImage(uint16_t version, uint16_t type, size_t length) {
  std::vector<uint8_t> image(length);
  const uint8_t header[10] = {0x12,
                              0x19,
                              'K',
                              'A',
                              'M',
                              ' ',
                              static_cast<uint8_t>(version),
                              static_cast<uint8_t>(version >> 8),
                              static_cast<uint8_t>(type),
                              static_cast<uint8_t>(type >> 8)};
  for (size_t i = 0; i < length; ++i) image[i] = i < 10 ? header[i] : static_cast<uint8_t>(i * 7);
  return image;
}

void SimKeyTest::SetUp() {
  // Serial ports are initialised once per process, across all tests.
  static bool initialised = false;
  if (!initialised) {
    InitSerialPorts();
    initialised = true;
  }
  tree = std::make_unique<keysim::FakeDeviceTree>(true);
}

void SimKeyTest::TearDown() {
  if (connection) KeyClose(connection);
  connection = nullptr;
  key.reset();
  tree.reset();
}

// A failed ASSERT here returns only from this helper, so callers still check what open() returns.
void SimKeyTest::startKey(const keysim::KeyConfig &config, const keysim::KeyFaults &faults) {
  key = std::make_unique<keysim::SimulatedKey>(*tree, config, faults);
  ASSERT_TRUE(key->plugIn());
  comPort = FindKeyPort();
  ASSERT_GT(comPort, 0);
}

KeyConnection *SimKeyTest::open() {
  connection = KeyOpen(comPort, ProgressRecorder::Callback, progress.userValue());
  return connection;
}

// Empty commands are skipped.
int SimKeyTest::count(char letter) const {
  int n = 0;
  for (const std::string &command : key->commands()) n += !command.empty() && command[0] == letter;
  return n;
}

}  // namespace keytest
