// A USB serial device on a pseudo-terminal, registered in a FakeDeviceTree: the transport half
// of the simulated key. It can be unplugged and plugged in again with the same identity (the
// program sees it come back under a new tty name but the same instance id).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include "keysim/device_tree.h"

namespace keysim {

class VirtualSerialDevice {
 public:
  using ReceiveFn = std::function<void(const uint8_t *data, size_t length)>;

  VirtualSerialDevice(FakeDeviceTree &tree, UsbSerialIdentity identity);
  ~VirtualSerialDevice();  // unplugs
  VirtualSerialDevice(const VirtualSerialDevice &) = delete;
  VirtualSerialDevice &operator=(const VirtualSerialDevice &) = delete;

  // New pseudo-terminal, registered in the tree; bytes the program writes go to the receiver,
  // called on the device's own reader thread.
  bool plugIn();
  // Removes the tree entry and closes the pseudo-terminal (a hang-up for the program). Waits
  // lingerMs first, since a hang-up throws away what the program has not read yet, then up to
  // half a second more while sent bytes are still unread (none with lingerMs 0). Returns how many
  // bytes the program had not read at the hang-up (0 when it was not plugged in).
  int unplug(int lingerMs = 20);
  bool plugged() const;
  std::string ttyName() const;
  const UsbSerialIdentity &identity() const { return m_identity; }

  void setReceiver(ReceiveFn receiver);
  // Writes to the program's side; false when unplugged or the write failed.
  bool send(const void *data, size_t length);
  bool send(const std::string &text) { return send(text.data(), text.size()); }
  // Fault: stop draining what the program writes, so its writes fill the buffer and block.
  void setReading(bool reading);

 private:
  // implementation-defined members
  struct Impl;
  Impl *m_impl;
  FakeDeviceTree &m_tree;
  UsbSerialIdentity m_identity;
  bool m_ownsPortPath = false;  // the path was reserved for this device, not given
};

}  // namespace keysim
