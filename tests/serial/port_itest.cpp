// The port interface over simulated USB serial devices on pseudo-terminals.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>
#include "serial/port_interface.h"
#include "serial/port_table.h"
#include "serial/support/serial_test_support.h"
#include "win32/seams_comm.h"

using namespace serialtest;
using Clock = std::chrono::steady_clock;

namespace {

// MillisecondsSince returns the whole milliseconds elapsed on the steady clock since start.
long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// WaitUntilSlotFreed polls every 5 ms until no table slot holds the port's handle anymore, and
// returns false once kPatience has passed so the caller can assert on the result.
bool WaitUntilSlotFreed(PORT_HANDLE port) {
  auto deadline = Clock::now() + kPatience;
  while (FindPortSlot(reinterpret_cast<HANDLE>(port)) != nullptr) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// PortTest calls InitSerialPorts before each test to reset the port table. tree holds the
// simulated devices that PlugDevice adds and is destroyed after each test.
class PortTest : public ::testing::Test {
 protected:
  void SetUp() override { InitSerialPorts(); }
  keysim::FakeDeviceTree tree;
};

}  // namespace

TEST_F(PortTest, BytesTravelBothWaysInOrderAndInBoundedBlocks) {
  auto device = PlugDevice(tree, 3, "RT1");
  ASSERT_TRUE(device);
  ByteCollector received, atDevice;
  SinkDeviceInto(*device, atDevice);
  // CollectBlock is called with the address of received as user data and adds each block to it, so
  // BlockSizes shows how the port split the incoming bytes.
  PORT_HANDLE port = OpenKeyLine(3, CollectBlock, nullptr, reinterpret_cast<uintptr_t>(&received));
  ASSERT_GT(port, 0);

  // WritePort returns 0 when every byte has been written.
  ASSERT_EQ(WritePort(port, "v\r", 2), 0);
  ASSERT_TRUE(atDevice.WaitForBytes(2));
  EXPECT_EQ(atDevice.Bytes(), "v\r");

  // A lone byte comes at once, a burst in few large blocks.
  ASSERT_TRUE(device->send("x"));
  ASSERT_TRUE(received.WaitForBytes(1));
  const std::string burst = Pattern(5000);
  ASSERT_TRUE(device->send(burst));
  // 5001 is the lone "x" plus the 5000-byte burst.
  ASSERT_TRUE(received.WaitForBytes(5001));
  EXPECT_EQ(received.Bytes(), "x" + burst);
  std::vector<size_t> sizes = received.BlockSizes();
  // The first block holds only the single byte. The 5000-byte burst cannot fit in one block of at
  // most 4096 bytes, so at least two more blocks follow.
  EXPECT_EQ(sizes.front(), 1u);
  EXPECT_GE(sizes.size(), 3u);
  for (size_t size : sizes) {
    EXPECT_GE(size, 1u);
    EXPECT_LE(size, 4096u);
  }

  // The receive thread sits in its wait, so closing never needs the long wait for a stuck one.
  auto start = Clock::now();
  ClosePort(port);
  EXPECT_LT(MillisecondsSince(start), 2500);
  // Once the port is closed its handle is unknown to the table, so both WritePort and a second
  // ClosePort return -1.
  EXPECT_EQ(WritePort(port, "x", 1), -1);
  EXPECT_EQ(ClosePort(port), -1);

  // Nothing reaches the receiver once ClosePort has returned.
  size_t before = received.Bytes().size();
  device->send("late");
  // The receiver waits 300 ms for even one more byte and must get none.
  EXPECT_FALSE(received.WaitForBytes(before + 1, std::chrono::milliseconds(300)));
}

TEST_F(PortTest, WritePortRejectsBadArgumentsOnAnOpenPort) {
  auto device = PlugDevice(tree, 2, "ARG");
  ASSERT_TRUE(device);
  PORT_HANDLE port = OpenKeyLine(2, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);
  // A negative length or a null buffer yields the negated ERROR_INVALID_PARAMETER, while a
  // zero-length write succeeds without sending anything.
  EXPECT_EQ(WritePort(port, "abc", -1), -static_cast<int>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WritePort(port, nullptr, 4), -static_cast<int>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WritePort(port, "", 0), 0);
  ClosePort(port);
}

TEST_F(PortTest, PortsAboveNineOpenAndASecondOpenOfTheSameDeviceFails) {
  auto device = PlugDevice(tree, 12, "BIG");
  ASSERT_TRUE(device);
  ByteCollector atDevice;
  SinkDeviceInto(*device, atDevice);
  PORT_HANDLE port = OpenKeyLine(12, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);
  EXPECT_EQ(OpenKeyLine(12, nullptr, nullptr, 0), 0);  // the device is opened exclusively
  // The first open took slot 0, so slot 1 is the one the refused open would have claimed.
  EXPECT_EQ(PortTable[1].PortHandle(), nullptr);       // and the failed open kept its slot free
  ASSERT_EQ(WritePort(port, "hi", 2), 0);
  EXPECT_TRUE(atDevice.WaitForBytes(2));
  ClosePort(port);
}

TEST_F(PortTest, AFullTableRefusesAndAFreedSlotIsReused) {
  auto first = PlugDevice(tree, 3, "T1");
  auto second = PlugDevice(tree, 4, "T2");
  ASSERT_TRUE(first && second);
  // Occupy all but the last slot without devices: a slot counts as taken by its handle alone.
  std::vector<HANDLE> placeholders;
  // Event handles are real handles, so the table treats these slots as taken. Only slot
  // PORT_TABLE_SIZE - 1 stays free.
  for (int i = 0; i < PORT_TABLE_SIZE - 1; ++i) {
    placeholders.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    PortTable[i].SetPortHandle(placeholders.back());
  }
  PORT_HANDLE port = OpenKeyLine(3, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);
  EXPECT_EQ(PortTable[PORT_TABLE_SIZE - 1].PortHandle(), reinterpret_cast<HANDLE>(port));
  // Device 4 exists, yet with every slot taken the open returns -1.
  EXPECT_EQ(OpenKeyLine(4, nullptr, nullptr, 0), -1);

  ClosePort(port);
  // Closing the port frees the last slot, and the next open reuses it.
  PORT_HANDLE again = OpenKeyLine(4, nullptr, nullptr, 0);
  ASSERT_GT(again, 0);
  EXPECT_EQ(PortTable[PORT_TABLE_SIZE - 1].PortHandle(), reinterpret_cast<HANDLE>(again));
  ClosePort(again);

  // The slots are cleared before the events are closed, so no slot is left holding a closed
  // handle.
  for (int i = 0; i < PORT_TABLE_SIZE - 1; ++i) PortTable[i].SetPortHandle(0);
  for (HANDLE placeholder : placeholders) CloseHandle(placeholder);
}

TEST_F(PortTest, AVanishedDeviceEndsThePortAndItsSlotIsReusedAfterReplug) {
  auto device = PlugDevice(tree, 6, "GONE");
  ASSERT_TRUE(device);
  ByteCollector atDevice;
  SinkDeviceInto(*device, atDevice);
  PORT_HANDLE port = OpenKeyLine(6, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);

  device->unplug();
  // The port releases its slot on its own once the device vanishes, without a call to ClosePort.
  ASSERT_TRUE(WaitUntilSlotFreed(port));
  EXPECT_EQ(WritePort(port, "x", 1), -1);
  EXPECT_EQ(ClosePort(port), -1);

  ASSERT_TRUE(device->plugIn());
  PORT_HANDLE again = OpenKeyLine(6, nullptr, nullptr, 0);
  ASSERT_GT(again, 0);
  EXPECT_NE(again, port);
  // Slot 0 is free again, so the reopened port lands there under a new handle.
  EXPECT_EQ(PortTable[0].PortHandle(), reinterpret_cast<HANDLE>(again));
  ASSERT_EQ(WritePort(again, "back", 4), 0);
  EXPECT_TRUE(atDevice.WaitForBytes(4));
  EXPECT_EQ(atDevice.Bytes(), "back");
  ClosePort(again);
}

TEST_F(PortTest, AWriteToAPeerThatStopsReadingTimesOutAndThePortStaysUsable) {
  auto device = PlugDevice(tree, 7, "STALL");
  ASSERT_TRUE(device);
  ByteCollector atDevice;
  SinkDeviceInto(*device, atDevice);
  PORT_HANDLE port = OpenKeyLine(7, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);
  // Once the device stops reading, its buffers fill and a later write blocks.
  device->setReading(false);

  const std::string chunk = Pattern(64 * 1024);
  int result = 0;
  long long elapsed = 0;
  // The 64 KiB writes repeat until one fails, up to 64 attempts. elapsed keeps the duration of the
  // last write, which is the one that timed out.
  for (int i = 0; i < 64 && result == 0; ++i) {
    auto start = Clock::now();
    result = WritePort(port, chunk.data(), static_cast<int>(chunk.size()));
    elapsed = MillisecondsSince(start);
  }
  ASSERT_EQ(result, -static_cast<int>(ERROR_TIMEOUT));
  // The timed-out write took between 2.9 and 20 seconds.
  EXPECT_GE(elapsed, 2900);
  EXPECT_LT(elapsed, 20000);
  // A write timeout does not close the port; its slot is still held.
  EXPECT_NE(FindPortSlot(reinterpret_cast<HANDLE>(port)), nullptr);

  device->setReading(true);
  ASSERT_EQ(WritePort(port, "ok", 2), 0);
  ASSERT_TRUE(atDevice.WaitForBytes(2));
  // The tail may take a moment behind what the cancelled write left in the buffer.
  auto deadline = Clock::now() + kPatience;
  // One copy per look: the bytes keep arriving while the test reads them.
  for (std::string seen = atDevice.Bytes(); seen.size() < 2 || seen.substr(seen.size() - 2) != "ok";
       seen = atDevice.Bytes()) {
    ASSERT_LT(Clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ClosePort(port);
}

TEST_F(PortTest, ADeviceVanishingDuringABlockedWriteEndsTheWriteAndThePort) {
  auto device = PlugDevice(tree, 8, "MIDWRITE");
  ASSERT_TRUE(device);
  PORT_HANDLE port = OpenKeyLine(8, nullptr, nullptr, 0);
  ASSERT_GT(port, 0);
  device->setReading(false);

  const std::string chunk = Pattern(1024 * 1024);
  // The 1 MiB write runs on another thread because it blocks once the device stops reading.
  auto writing =
      std::async(std::launch::async, [&] { return WritePort(port, chunk.data(), static_cast<int>(chunk.size())); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the write block
  device->unplug(0);
  ASSERT_EQ(writing.wait_for(kPatience), std::future_status::ready);
  int result = writing.get();
  EXPECT_LT(result, 0);
  // The write ends with an error, and not with the timeout error, because the device vanished
  // while the write was blocked.
  EXPECT_NE(result, -static_cast<int>(ERROR_TIMEOUT));
  ASSERT_TRUE(WaitUntilSlotFreed(port));
  EXPECT_EQ(WritePort(port, "x", 1), -1);
}

namespace {
// g_gateMutex, g_gate and g_gateOpen form a gate that keeps BlockingReceiver waiting until the
// test opens it. g_blockedCalls counts how many calls entered the receiver.
std::mutex g_gateMutex;
std::condition_variable g_gate;
bool g_gateOpen = false;
std::atomic<int> g_blockedCalls{0};

// BlockingReceiver counts the call before taking the lock, so the test can see that a call is
// stuck inside it.
int BlockingReceiver(const char *, int, uintptr_t) {
  g_blockedCalls++;
  std::unique_lock<std::mutex> lock(g_gateMutex);
  g_gate.wait(lock, [] { return g_gateOpen; });
  return 0;
}
}  // namespace

TEST_F(PortTest, ClosePortGivesUpOnAReceiverThatNeverReturns) {
  auto device = PlugDevice(tree, 9, "STUCK");
  ASSERT_TRUE(device);
  PORT_HANDLE port = OpenKeyLine(9, BlockingReceiver, nullptr, 0);
  ASSERT_GT(port, 0);
  ASSERT_TRUE(device->send("a"));
  auto deadline = Clock::now() + kPatience;
  // This loop waits until the receive thread is stuck inside BlockingReceiver.
  while (g_blockedCalls == 0) {
    ASSERT_LT(Clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  auto start = Clock::now();
  ClosePort(port);
  long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 2600);  // 125 ms grace plus the 2550 ms wait for the thread
  EXPECT_LT(elapsed, 15000);
  EXPECT_EQ(WritePort(port, "x", 1), -1);

  // More data is sent after the close and only then is the gate opened. A count of still 1 after
  // 300 ms means the receiver was never called again.
  device->send("more");
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    g_gateOpen = true;
  }
  g_gate.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(g_blockedCalls, 1);
}

namespace {
// Built before the port table (this file's statics come first in link order), so destroyed after
// it: the device is still there when the table's destructors close the ports at exit.
struct ExitRig {
  std::unique_ptr<keysim::FakeDeviceTree> tree;
  std::unique_ptr<keysim::VirtualSerialDevice> device;
} g_exitRig;
}  // namespace

TEST(PortExit, PortsStillOpenAtProcessExitAreClosedCleanly) {
  // The "threadsafe" style runs the block in a freshly started copy of the program, so the child
  // gets its own port table and its own g_exitRig.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child leaves the port open with unread data and calls exit(0). Exiting with code 0 means
  // the static destructors closed the port without crashing or hanging; codes 2 and 3 mark failed
  // setup.
  EXPECT_EXIT(
      {
        InitSerialPorts();
        g_exitRig.tree = std::make_unique<keysim::FakeDeviceTree>();
        g_exitRig.device = PlugDevice(*g_exitRig.tree, 5, "EXIT");
        if (!g_exitRig.device) std::_Exit(2);
        if (OpenKeyLine(5, nullptr, nullptr, 0) <= 0) std::_Exit(3);
        g_exitRig.device->send("unread");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PortTest, ANodeThatIsNoTerminalFailsToOpenAndLeavesTheSlotFree) {
  keysim::UsbSerialIdentity identity = KeyIdentity("NOTTY");
  // The reserved COM number 3 is tied to a USB ACM entry whose node is /dev/null, which is not a
  // terminal.
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(identity).c_str(), 3));
  ASSERT_FALSE(tree.addUsbAcm(identity, "/dev/null").empty());
  EXPECT_EQ(OpenKeyLine(3, nullptr, nullptr, 0), 0);
  EXPECT_EQ(PortTable[0].PortHandle(), nullptr);
  // The failed open leaves slot 0 without a handle but with its error recorded in m_lastError.
  EXPECT_NE(PortTable[0].m_lastError, 0);
}

TEST_F(PortTest, PortsOpenedAndClosedFromSeveralThreadsStayApart) {
  constexpr int kDevices = 3;
  constexpr int kRounds = 3;
  std::unique_ptr<keysim::VirtualSerialDevice> devices[kDevices];
  ByteCollector atDevice[kDevices];
  for (int i = 0; i < kDevices; ++i) {
    devices[i] = PlugDevice(tree, 2 + i, "PAR" + std::to_string(i));
    ASSERT_TRUE(devices[i]);
    SinkDeviceInto(*devices[i], atDevice[i]);
  }
  // Failures are counted in an atomic and checked after the threads are joined, rather than
  // asserted inside the worker threads.
  std::atomic<int> failures{0};
  auto run = [&](int i) {
    const std::string tag = "<" + std::to_string(i) + ">";
    for (int round = 0; round < kRounds; ++round) {
      ByteCollector received;
      PORT_HANDLE port = OpenKeyLine(2 + i, CollectBlock, nullptr, reinterpret_cast<uintptr_t>(&received));
      if (port <= 0) {
        failures++;
        continue;
      }
      if (!devices[i]->send(tag) || !received.WaitForBytes(tag.size()) || received.Bytes() != tag) failures++;
      if (WritePort(port, tag.data(), static_cast<int>(tag.size())) != 0) failures++;
      // atDevice[i] collects bytes across all rounds, so round r waits for tag.size() * (r + 1)
      // bytes in total.
      if (!atDevice[i].WaitForBytes(tag.size() * (round + 1))) failures++;
      ClosePort(port);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < kDevices; ++i) threads.emplace_back(run, i);
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  for (int i = 0; i < kDevices; ++i) {
    std::string expected;
    for (int round = 0; round < kRounds; ++round) expected += "<" + std::to_string(i) + ">";
    EXPECT_EQ(atDevice[i].Bytes(), expected) << i;
  }
  // Every slot must be free once all threads have closed their ports.
  for (const CSerial &slot : PortTable) EXPECT_EQ(slot.PortHandle(), nullptr);
}
