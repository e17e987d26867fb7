/*
 * Builds simulated USB serial devices under a chosen COM number and collects the bytes that cross
 * the line in either direction. PlugDevice reserves the COM number under the instance id from
 * InstanceIdOf before it plugs in the device that KeyIdentity describes, so both must describe the
 * same identity. A ByteCollector is shared between a receiving callback (CollectBlock, or the
 * device receiver set by SinkDeviceInto) and the test thread, which blocks in WaitForBytes until
 * enough bytes have arrived.
 */
#include "serial/support/serial_test_support.h"
#include <cstdio>
#include "win32/seams_comm.h"

namespace serialtest {

std::string InstanceIdOf(const keysim::UsbSerialIdentity &identity) {
  char prefix[64];
  // Each id is written as at least four uppercase hex digits, so product 0x0007 becomes
  // "PID_0007". The serial follows the trailing backslash.
  std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", identity.vendorId, identity.productId);
  return prefix + identity.serial;
}

keysim::UsbSerialIdentity KeyIdentity(const std::string &serial) {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = KEY_USB_VID;
  identity.productId = 0x0007;
  identity.serial = serial;
  return identity;
}

std::unique_ptr<keysim::VirtualSerialDevice> PlugDevice(keysim::FakeDeviceTree &tree, int comNumber,
                                                        const std::string &serial) {
  keysim::UsbSerialIdentity identity = KeyIdentity(serial);
  // The reservation comes before the device exists. A failure in either step returns nullptr, and
  // the caller can't tell which step failed.
  if (!Win32ReserveComNumber(InstanceIdOf(identity).c_str(), comNumber)) return nullptr;
  auto device = std::make_unique<keysim::VirtualSerialDevice>(tree, identity);
  if (!device->plugIn()) return nullptr;
  return device;
}

void ByteCollector::Add(const char *data, size_t length) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bytes.append(data, length);
  // Each Add also records its length, so tests can see how the bytes were split into blocks and
  // not only their total.
  m_blockSizes.push_back(length);
  m_changed.notify_all();
}

bool ByteCollector::WaitForBytes(size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate is checked again on every wake, so spurious wakeups and Adds that stay below
  // count don't end the wait. The call returns false if count bytes haven't arrived within limit.
  return m_changed.wait_for(lock, limit, [&] { return m_bytes.size() >= count; });
}

std::string ByteCollector::Bytes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_bytes;
}

std::vector<size_t> ByteCollector::BlockSizes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blockSizes;
}

int CollectBlock(const char *data, int length, uintptr_t userData) {
  reinterpret_cast<ByteCollector *>(userData)->Add(data, static_cast<size_t>(length));
  return 0;
}

void SinkDeviceInto(keysim::VirtualSerialDevice &device, ByteCollector &collector) {
  // The lambda holds collector by reference, so the collector must outlive any use of this
  // receiver.
  device.setReceiver([&collector](const uint8_t *data, size_t length) {
    collector.Add(reinterpret_cast<const char *>(data), length);
  });
}

PORT_HANDLE OpenKeyLine(int comNumber, PortReceiver receiver, HWND window, uintptr_t userData) {
  return OpenPort(comNumber, receiver, window, userData, 115200, 0, 8, 0, FLOW_NONE);
}

std::string Pattern(size_t length) {
  std::string text(length, '\0');
  // The i/26 term shifts each run of 26 by one letter, so the text doesn't repeat every 26 bytes.
  // For example, i=1 gives 'H' and i=26 gives (182+1)%26=1, which is 'B'.
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return text;
}

}  // namespace serialtest
