// The serial transport over a pseudo-terminal: how fast a byte from the device reaches the
// receiver, and how long a firmware-sized WritePort takes.
#include <benchmark/benchmark.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include "keysim/device_tree.h"
#include "keysim/virtual_device.h"
#include "serial/port_interface.h"
#include "win32/seams_comm.h"

namespace {

// The COM number Plug reserves for the device's id, which both benchmarks then open.
constexpr int kComNumber = 3;

// Shared between the port's receive callback and the waiting benchmark loop; bytes is a running
// total guarded by mutex, and changed is notified on each arrival so the waiter rechecks it.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable changed;
  size_t bytes = 0;
};

// userData is the Arrivals pointer passed to OpenPort; each call adds the received length to the
// total and wakes any waiter.
int CountArrival(const char *, int length, uintptr_t userData) {
  auto *arrivals = reinterpret_cast<Arrivals *>(userData);
  std::lock_guard<std::mutex> lock(arrivals->mutex);
  arrivals->bytes += static_cast<size_t>(length);
  arrivals->changed.notify_all();
  return 0;
}

// A key-like device on COM3 of a fresh fake tree.
struct Rig {
  keysim::FakeDeviceTree tree;
  std::unique_ptr<keysim::VirtualSerialDevice> device;
  bool Plug() {
    keysim::UsbSerialIdentity identity;
    identity.vendorId = KEY_USB_VID;
    identity.productId = KEY_USB_PID;
    identity.serial = "BENCH";
    char id[64];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X\\BENCH", KEY_USB_VID, KEY_USB_PID);
    // The number is reserved for this device id before the device is made and plugged in; Plug
    // returns false if the reservation fails.
    if (!Win32ReserveComNumber(id, kComNumber)) return false;
    device = std::make_unique<keysim::VirtualSerialDevice>(tree, identity);
    return device->plugIn();
  }
};

}  // namespace

static void BM_ReceiveLatency(benchmark::State &state) {
  InitSerialPorts();
  Rig rig;
  Arrivals arrivals;
  if (!rig.Plug()) return state.SkipWithError("no simulated device");
  PORT_HANDLE port =
      OpenPort(kComNumber, CountArrival, nullptr, reinterpret_cast<uintptr_t>(&arrivals), 115200, 0, 8, 0, FLOW_NONE);
  if (port <= 0) return state.SkipWithError("OpenPort failed");
  // Cumulative count of bytes sent: after the third iteration the wait needs bytes >= 3.
  size_t expected = 0;
  for (auto _ : state) {
    rig.device->send("v", 1);
    ++expected;
    std::unique_lock<std::mutex> lock(arrivals.mutex);
    // The predicate form also covers a byte that arrived and notified before the wait began.
    arrivals.changed.wait(lock, [&] { return arrivals.bytes >= expected; });
  }
  ClosePort(port);
}
BENCHMARK(BM_ReceiveLatency)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

static void BM_WriteFirmwareSizedBlock(benchmark::State &state) {
  InitSerialPorts();
  Rig rig;
  if (!rig.Plug()) return state.SkipWithError("no simulated device");
  std::atomic<size_t> drained{0};
  // The device tallies what it receives, so written bytes are consumed on its side.
  rig.device->setReceiver([&drained](const uint8_t *, size_t length) { drained += length; });
  PORT_HANDLE port = OpenPort(kComNumber, nullptr, nullptr, 0, 115200, 0, 8, 0, FLOW_NONE);
  if (port <= 0) return state.SkipWithError("OpenPort failed");
  const std::string block(31722, 'A');
  for (auto _ : state) {
    // Any nonzero result counts as a failure and ends the loop; the port is still closed below.
    if (WritePort(port, block.data(), static_cast<int>(block.size())) != 0) {
      state.SkipWithError("WritePort failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
  ClosePort(port);
}
BENCHMARK(BM_WriteFirmwareSizedBlock)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

BENCHMARK_MAIN();
