// A simulated USB serial device on its own COM number, opened through the comm services.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "keysim/device_tree.h"
#include "keysim/virtual_device.h"
#include "win32/comm.h"
#include "win32/kernel.h"
#include "win32/seams_comm.h"

namespace commtest {

// The vendor and product ids are fixed so that InstanceIdOf gives a predictable id; the serial
// defaults to K0001.
inline keysim::UsbSerialIdentity KeyIdentity(const std::string &serial = "K0001") {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = 0x1209;
  identity.productId = 0x0007;
  identity.serial = serial;
  return identity;
}

// Builds the instance id as upper-case four-digit hex ids followed by the serial, or by the USB
// port path when the serial is empty; for example vendor 0x1209, product 0x0007 and serial K0001
// give USB\VID_1209&PID_0007\K0001.
inline std::string InstanceIdOf(const keysim::UsbSerialIdentity &identity) {
  char text[64];
  std::snprintf(text, sizeof(text), "USB\\VID_%04X&PID_%04X\\", identity.vendorId, identity.productId);
  return text + (identity.serial.empty() ? identity.usbPortPath : identity.serial);
}

inline std::string ComName(int number) { return (number < 10 ? "COM" : "\\\\.\\COM") + std::to_string(number); }

// Collects what the program writes to the device.
class Inbox {
 public:
  // The receiver can run on the device's reader rather than the test thread, so bytes are appended
  // under the lock and every waiter is woken.
  void attach(keysim::VirtualSerialDevice &device) {
    device.setReceiver([this](const uint8_t *data, size_t length) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_bytes.append(reinterpret_cast<const char *>(data), length);
      m_arrived.notify_all();
    });
  }
  // Waits (bounded, so a fault fails instead of hanging) until count bytes arrived.
  std::string waitFor(size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(m_lock);
    // Returns when at least count bytes have arrived or the timeout passes, and gives back
    // everything collected either way, so a short result shows up as a mismatch in the caller's
    // check.
    m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_bytes.size() >= count; });
    return m_bytes;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_arrived;
  std::string m_bytes;
};

// The program's end of a plugged-in device on COM<comNumber>.
class CommFixture : public ::testing::Test {
 protected:
  static constexpr int kCom = 7;
  // The device is created, attached to the inbox and plugged in, then its instance id gets COM7,
  // and only then is the port opened, because the open resolves the name through that reservation.
  void SetUp() override {
    m_device = std::make_unique<keysim::VirtualSerialDevice>(m_tree, KeyIdentity());
    m_inbox.attach(*m_device);
    ASSERT_TRUE(m_device->plugIn());
    ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(m_device->identity()).c_str(), kCom));
    m_port = open(FILE_FLAG_OVERLAPPED);
    ASSERT_NE(m_port, INVALID_HANDLE_VALUE) << GetLastError();
    m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_overlapped.hEvent = m_event;
  }
  void TearDown() override {
    // Tests that close m_port themselves set it to INVALID_HANDLE_VALUE, which skips the close
    // here.
    if (m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
    if (m_event != nullptr) CloseHandle(m_event);
  }
  HANDLE open(DWORD flags) {
    return CreateFileA(ComName(kCom).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  // Waits (bounded) until the port holds count bytes.
  bool waitForInput(DWORD count) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      COMSTAT status{};
      DWORD errors = 0;
      // cbInQue counts the bytes waiting at the port; the check repeats every 2 ms for at most
      // five seconds.
      if (ClearCommError(m_port, &errors, &status) && status.cbInQue >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The dev-root entry for the tty name is a symbolic link, and its target is the real tty path;
  // the result is empty when readlink fails, and the target is capped at 255 bytes.
  std::string ttyPath() const {
    char target[256] = {};
    std::string link = m_tree.devRoot() + "/" + m_device->ttyName();
    ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
  }

  keysim::FakeDeviceTree m_tree;
  Inbox m_inbox;  // outlives the device, whose reader feeds it
  // Destroyed before m_inbox and m_tree, in reverse order of declaration.
  std::unique_ptr<keysim::VirtualSerialDevice> m_device;
  HANDLE m_port = INVALID_HANDLE_VALUE;
  HANDLE m_event = nullptr;
  // Its event is set in SetUp, so overlapped calls in tests can wait on m_event.
  OVERLAPPED m_overlapped{};
};

}  // namespace commtest
