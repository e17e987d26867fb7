// Simulated USB serial devices under chosen COM numbers, and thread-safe collectors for what
// the program receives and what the device receives.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "keysim/device_tree.h"
#include "keysim/virtual_device.h"
#include "serial/port_interface.h"

namespace serialtest {

constexpr auto kPatience = std::chrono::seconds(10);  // bounds waits only; hangs fail fast

// "USB\VID_1209&PID_0007\<serial>", as the device layer names a device with a serial number.
std::string InstanceIdOf(const keysim::UsbSerialIdentity &identity);
keysim::UsbSerialIdentity KeyIdentity(const std::string &serial);

// A device plugged into the tree whose instance id holds the given COM number.
std::unique_ptr<keysim::VirtualSerialDevice> PlugDevice(keysim::FakeDeviceTree &tree, int comNumber,
                                                        const std::string &serial);

// Bytes arriving in blocks, from any thread.
class ByteCollector {
 public:
  void Add(const char *data, size_t length);
  bool WaitForBytes(size_t count, std::chrono::milliseconds limit = kPatience);
  std::string Bytes();
  std::vector<size_t> BlockSizes();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_bytes;
  std::vector<size_t> m_blockSizes;
};

// PortReceiver that feeds the ByteCollector passed as userData.
int CollectBlock(const char *data, int length, uintptr_t userData);
// Makes the device hand what the program writes to the collector.
void SinkDeviceInto(keysim::VirtualSerialDevice &device, ByteCollector &collector);

// Opens with the key's line settings (115200 8N1, no handshake).
PORT_HANDLE OpenKeyLine(int comNumber, PortReceiver receiver, HWND window, uintptr_t userData);

std::string Pattern(size_t length);

}  // namespace serialtest
