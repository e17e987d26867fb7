/*
 * Exercises VirtualSerialDevice through the node it creates under a FakeDeviceTree's devRoot. The
 * test opens that node as the program would, in raw non-blocking mode, while the device hands
 * whatever the test writes to its receiver callback on another thread. The tests cover bytes sent
 * before the port is opened, hang-up on unplug, the same USB folder on replug, a lingering unplug
 * that still delivers its last reply, a receiver that unplugs from inside its own callback, and
 * flow control when the device stops reading. Every wait is bounded by poll or condition-variable
 * timeouts, so a failure ends the test instead of hanging it.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "keysim/device_tree.h"
#include "keysim/virtual_device.h"

namespace {

keysim::UsbSerialIdentity Key() {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = 0x1209;
  identity.productId = 0x0007;
  identity.serial = "V1";
  return identity;
}

// The program's side, opened as the comm layer opens it.
int OpenNode(const keysim::FakeDeviceTree &tree, const std::string &tty) {
  // O_NONBLOCK keeps reads and writes from blocking. cfmakeraw turns off echo and line processing,
  // so CR bytes pass through unchanged.
  int fd = ::open((tree.devRoot() + "/" + tty).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    termios raw;
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
  }
  return fd;
}

// Gathers at least count bytes or stops at the deadline; a single read may overshoot count. The 50
// ms polls let the deadline be rechecked, and a read returning 0 or an error, as on hang-up, ends
// the loop early.
std::string ReadSome(int fd, size_t count, int timeoutMs = 5000) {
  std::string data;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (data.size() < count && std::chrono::steady_clock::now() < until) {
    pollfd in = {fd, POLLIN, 0};
    if (::poll(&in, 1, 50) <= 0) continue;
    char buffer[256];
    ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return data;
}

// Shared between the receiver thread and the test. waitFor returns false if fewer than count bytes
// have arrived after 5 s.
struct Received {
  std::mutex lock;
  std::condition_variable changed;
  std::string bytes;
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(5), [&] { return bytes.size() >= count; });
  }
};

TEST(VirtualDevice, BytesTravelBothWays) {
  keysim::FakeDeviceTree tree;
  Received received;
  keysim::VirtualSerialDevice device(tree, Key());
  device.setReceiver([&](const uint8_t *data, size_t length) {
    std::lock_guard<std::mutex> guard(received.lock);
    received.bytes.append(reinterpret_cast<const char *>(data), length);
    received.changed.notify_all();
  });
  EXPECT_FALSE(device.send("early"));  // nothing to send through before it is plugged in
  ASSERT_TRUE(device.plugIn());
  EXPECT_TRUE(device.plugged());
  EXPECT_EQ(device.ttyName(), "ttyACM0");
  // The device may talk before the program opens the port; the bytes wait for it.
  ASSERT_TRUE(device.send("hello"));
  int fd = OpenNode(tree, device.ttyName());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadSome(fd, 5), "hello");
  ASSERT_EQ(::write(fd, "v\r", 2), 2);
  // The receiver runs on the device's thread, so the test must wait before reading bytes.
  ASSERT_TRUE(received.waitFor(2));
  EXPECT_EQ(received.bytes, "v\r");
  ::close(fd);
  device.setReceiver(nullptr);
}

TEST(VirtualDevice, UnplugHangsUpTheProgramsSideAndReplugKeepsThePortPath) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, Key());
  ASSERT_TRUE(device.plugIn());
  std::string usb = tree.deviceFolderOf(device.ttyName());
  int fd = OpenNode(tree, device.ttyName());
  ASSERT_GE(fd, 0);
  // After unplug(0), the open descriptor sees POLLHUP and read returns 0 or -1. The USB folder is
  // gone and send fails.
  device.unplug(0);
  EXPECT_FALSE(device.plugged());
  pollfd probe = {fd, POLLIN, 0};
  ASSERT_EQ(::poll(&probe, 1, 5000), 1);
  EXPECT_NE(probe.revents & POLLHUP, 0);
  char byte;
  EXPECT_LE(::read(fd, &byte, 1), 0);
  EXPECT_FALSE(std::filesystem::exists(usb));
  EXPECT_FALSE(device.send("x"));
  ::close(fd);

  ASSERT_TRUE(device.plugIn());
  // Replugging yields the same USB device folder as before.
  EXPECT_EQ(tree.deviceFolderOf(device.ttyName()), usb);
  fd = OpenNode(tree, device.ttyName());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(device.send("again"));
  EXPECT_EQ(ReadSome(fd, 5), "again");
  ::close(fd);
}

// A restarting key's last reply must survive until the program reads it, even when the program
// reads after the key's own linger.
TEST(VirtualDevice, ALingeringUnplugWaitsForTheLastReplyToBeRead) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, Key());
  int lost = 0;
  // The race is repeated 50 times. unplug(1) runs on another thread while the test waits 3 ms
  // before reading, and any round in which the reply is not read intact counts as lost.
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(device.plugIn());
    int fd = OpenNode(tree, device.ttyName());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(device.send("B0\r"));
    std::thread restart([&] { device.unplug(1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the program is busy elsewhere
    if (ReadSome(fd, 3, 2000) != "B0\r") ++lost;
    restart.join();
    ::close(fd);
  }
  EXPECT_EQ(lost, 0);
}

TEST(VirtualDevice, ReceiverMayUnplugTheDeviceItself) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, Key());
  std::mutex lock;
  std::condition_variable done;
  bool unplugged = false;
  // The callback unplugs the device from the device's own receiving thread. It then signals
  // through the condition variable, so a deadlock shows up as a 5 s timeout.
  device.setReceiver([&](const uint8_t *, size_t) {
    device.unplug(0);  // a key restarting on a command
    std::lock_guard<std::mutex> guard(lock);
    unplugged = true;
    done.notify_all();
  });
  ASSERT_TRUE(device.plugIn());
  int fd = OpenNode(tree, device.ttyName());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "b", 1), 1);
  std::unique_lock<std::mutex> guard(lock);
  ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(5), [&] { return unplugged; }));
  guard.unlock();
  EXPECT_FALSE(device.plugged());
  ::close(fd);
  ASSERT_TRUE(device.plugIn());  // and it can come back, from this thread
  EXPECT_TRUE(device.plugged());
}

TEST(VirtualDevice, StoppedReadingFillsTheProgramsOutput) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, Key());
  Received received;
  device.setReceiver([&](const uint8_t *data, size_t length) {
    std::lock_guard<std::mutex> guard(received.lock);
    received.bytes.append(reinterpret_cast<const char *>(data), length);
    received.changed.notify_all();
  });
  ASSERT_TRUE(device.plugIn());
  // Reading is stopped before the port is opened, so nothing drains the program's writes.
  device.setReading(false);
  int fd = OpenNode(tree, device.ttyName());
  ASSERT_GE(fd, 0);
  std::string chunk(4096, 'x');
  size_t written = 0;
  // There are at most 4096 writes of 4096 bytes, 16777216 bytes in all. The loop stops at the
  // first write that fails.
  for (int i = 0; i < 4096; ++i) {
    ssize_t put = ::write(fd, chunk.data(), chunk.size());
    if (put < 0) {
      // A non-blocking write fails with EAGAIN once the buffers are full.
      EXPECT_EQ(errno, EAGAIN);
      break;
    }
    written += static_cast<size_t>(put);
  }
  ASSERT_LT(written, chunk.size() * 4096);  // the writes did block
  // Once reading resumes, every byte accepted earlier must reach the receiver.
  device.setReading(true);
  EXPECT_TRUE(received.waitFor(written));
  ::close(fd);
  device.setReceiver(nullptr);
}

}  // namespace
