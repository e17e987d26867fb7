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

inline keysim::UsbSerialIdentity KeyIdentity(const std::string &serial = "K0001") {
  keysim::UsbSerialIdentity identity;
  identity.vendorId = 0x1209;
  identity.productId = 0x0007;
  identity.serial = serial;
  return identity;
}

inline std::string InstanceIdOf(const keysim::UsbSerialIdentity &identity) {
  char text[64];
  std::snprintf(text, sizeof(text), "USB\\VID_%04X&PID_%04X\\", identity.vendorId, identity.productId);
  return text + (identity.serial.empty() ? identity.usbPortPath : identity.serial);
}

inline std::string ComName(int number) {
  return (number < 10 ? "COM" : "\\\\.\\COM") + std::to_string(number);
}

// Collects what the program writes to the device.
class Inbox {
 public:
  void attach(keysim::VirtualSerialDevice &device) {
    device.setReceiver([this](const uint8_t *data, size_t length) {
      std::lock_guard<std::mutex> guard(lock_);
      bytes_.append(reinterpret_cast<const char *>(data), length);
      arrived_.notify_all();
    });
  }
  // Waits (bounded, so a fault fails instead of hanging) until count bytes arrived.
  std::string waitFor(size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(lock_);
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return bytes_.size() >= count; });
    return bytes_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::string bytes_;
};

// The program's end of a plugged-in device on COM<comNumber>.
class CommFixture : public ::testing::Test {
 protected:
  static constexpr int kCom = 7;
  void SetUp() override {
    device_ = std::make_unique<keysim::VirtualSerialDevice>(tree_, KeyIdentity());
    inbox_.attach(*device_);
    ASSERT_TRUE(device_->plugIn());
    ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(device_->identity()).c_str(), kCom));
    port_ = open(FILE_FLAG_OVERLAPPED);
    ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
    event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    overlapped_.hEvent = event_;
  }
  void TearDown() override {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    if (event_ != nullptr) CloseHandle(event_);
  }
  HANDLE open(DWORD flags) {
    return CreateFileA(ComName(kCom).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                       nullptr);
  }
  // Waits (bounded) until the port holds count bytes.
  bool waitForInput(DWORD count) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      COMSTAT status{};
      DWORD errors = 0;
      if (ClearCommError(port_, &errors, &status) && status.cbInQue >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::string ttyPath() const {
    char target[256] = {};
    std::string link = tree_.devRoot() + "/" + device_->ttyName();
    ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
  }

  keysim::FakeDeviceTree tree_;
  Inbox inbox_;  // outlives the device, whose reader feeds it
  std::unique_ptr<keysim::VirtualSerialDevice> device_;
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE event_ = nullptr;
  OVERLAPPED overlapped_{};
};

}  // namespace commtest
