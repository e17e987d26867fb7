// CSerial on a pseudo-terminal: line settings, flow control, double open, a vanishing device.
#include <gtest/gtest.h>
#include <cstring>
#include <future>
#include <string>
#include "serial/serial_port.h"
#include "serial/support/serial_test_support.h"
#include "win32/comm.h"

using namespace serialtest;

namespace {

class SerialDeviceTest : public ::testing::Test {
 protected:
  // Every test starts from a device numbered 5 that is already open as COM5.
  void SetUp() override {
    device = PlugDevice(tree, 5, "CS1");
    ASSERT_TRUE(device);
    ASSERT_EQ(serial.Open("COM5", true), 0);
  }
  // State reads the live DCB with its length field set. It uses EXPECT because a helper that
  // returns a value cannot use ASSERT.
  DCB State() {
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(GetCommState(serial.m_hPort, &dcb));
    return dcb;
  }
  keysim::FakeDeviceTree tree;
  std::unique_ptr<keysim::VirtualSerialDevice> device;
  CSerial serial;
};

}  // namespace

TEST_F(SerialDeviceTest, OpenOnAnOpenObjectIsRefusedAndLeavesThePortWorking) {
  HANDLE port = serial.m_hPort;
  // A second Open is refused with ERROR_ALREADY_INITIALIZED and keeps the existing handle, so the
  // port still configures afterwards.
  EXPECT_EQ(serial.Open("COM5", true), static_cast<LONG>(ERROR_ALREADY_INITIALIZED));
  EXPECT_EQ(serial.m_lastError, static_cast<LONG>(ERROR_ALREADY_INITIALIZED));
  EXPECT_EQ(serial.m_hPort, port);
  EXPECT_EQ(serial.Configure(9600, 8, 0, 0), 0);
  EXPECT_EQ(serial.GetBaudRate(), 9600);
  // After Open the event mask is RXCHAR, BREAK and ERR.
  EXPECT_EQ(serial.GetEventMask(), static_cast<DWORD>(EV_RXCHAR | EV_BREAK | EV_ERR));
}

TEST_F(SerialDeviceTest, ConfigureSetsTheLineAndTurnsSoftwareFlowControlOff) {
  ASSERT_EQ(serial.SetFlowControl(FLOW_XON_XOFF), 0);
  // Configure clears both XON/XOFF flags set by the previous call but keeps the standard XON and
  // XOFF characters.
  ASSERT_EQ(serial.Configure(115200, 8, NOPARITY, ONESTOPBIT), 0);
  DCB dcb = State();
  EXPECT_EQ(dcb.BaudRate, 115200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.fParity, 0u);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.XonChar, 0x11);
  EXPECT_EQ(dcb.XoffChar, 0x13);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(serial.GetBaudRate(), 115200);
  EXPECT_EQ(serial.GetDataBits(), 8);
  // The getters report parity and stop bits as 0, the values of NOPARITY and ONESTOPBIT.
  EXPECT_EQ(serial.GetParity(), 0);
  EXPECT_EQ(serial.GetStopBits(), 0);
  EXPECT_EQ(serial.GetFlowControl(), FLOW_NONE);

  // A pseudo-terminal always runs 8 data bits without parity, so only the flag can be seen.
  ASSERT_EQ(serial.Configure(19200, 7, EVENPARITY, ONESTOPBIT), 0);
  EXPECT_EQ(State().fParity, 1u);
  EXPECT_EQ(serial.GetBaudRate(), 19200);
}

TEST_F(SerialDeviceTest, FlowControlModesSetTheirFieldsAndOthersAreRefused) {
  const struct {
    int mode;
    unsigned cts, dtr, outX, inX, rts;
  } cases[] = {
      {FLOW_NONE, 0, DTR_CONTROL_ENABLE, 0, 0, RTS_CONTROL_ENABLE},
      {FLOW_RTS_CTS, 1, DTR_CONTROL_ENABLE, 0, 0, RTS_CONTROL_HANDSHAKE},
      {FLOW_XON_XOFF, 0, DTR_CONTROL_ENABLE, 1, 1, RTS_CONTROL_ENABLE},
      {FLOW_OFF, 0, DTR_CONTROL_DISABLE, 0, 0, RTS_CONTROL_DISABLE},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(serial.SetFlowControl(c.mode), 0) << c.mode;
    DCB dcb = State();
    // Each mode sets these DCB fields as listed in its row, and DSR output flow stays off in every
    // mode.
    EXPECT_EQ(dcb.fOutxCtsFlow, c.cts) << c.mode;
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u) << c.mode;
    EXPECT_EQ(dcb.fDtrControl, c.dtr) << c.mode;
    EXPECT_EQ(dcb.fOutX, c.outX) << c.mode;
    EXPECT_EQ(dcb.fInX, c.inX) << c.mode;
    EXPECT_EQ(dcb.fRtsControl, c.rts) << c.mode;
  }
  // FLOW_OFF, the last mode set in the table, reads back as FLOW_NONE.
  EXPECT_EQ(serial.GetFlowControl(), FLOW_NONE);

  ASSERT_EQ(serial.SetFlowControl(FLOW_XON_XOFF), 0);
  DCB before = State();
  // The out-of-range modes 4 and -1 return E_INVALIDARG and leave the DCB identical byte for byte.
  for (int mode : {4, -1}) {
    EXPECT_EQ(serial.SetFlowControl(mode), E_INVALIDARG);
    EXPECT_EQ(serial.m_lastError, E_INVALIDARG);
    DCB after = State();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
}

TEST_F(SerialDeviceTest, ReadTimeoutModesClearReadTimeoutsAndOthersAreRefused) {
  COMMTIMEOUTS set{50, 60, 70, 80, 90};
  ASSERT_TRUE(SetCommTimeouts(serial.m_hPort, &set));
  // Mode 1 clears the read interval and read total constant but keeps the write timeouts set just
  // before.
  ASSERT_EQ(serial.SetReadTimeoutMode(1), 0);
  COMMTIMEOUTS got{};
  ASSERT_TRUE(GetCommTimeouts(serial.m_hPort, &got));
  EXPECT_EQ(got.ReadIntervalTimeout, 0u);
  EXPECT_EQ(got.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 80u);
  EXPECT_EQ(got.WriteTotalTimeoutConstant, 90u);

  // Mode 2 is refused and leaves all five timeout fields unchanged.
  EXPECT_EQ(serial.SetReadTimeoutMode(2), E_INVALIDARG);
  COMMTIMEOUTS unchanged{};
  ASSERT_TRUE(GetCommTimeouts(serial.m_hPort, &unchanged));
  EXPECT_EQ(std::memcmp(&got, &unchanged, sizeof got), 0);

  ASSERT_EQ(serial.SetReadTimeoutMode(0), 0);
  ASSERT_TRUE(GetCommTimeouts(serial.m_hPort, &got));
  // Mode 0 also clears the write timeouts.
  EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(got.WriteTotalTimeoutConstant, 0u);
}

TEST_F(SerialDeviceTest, WithoutItsOwnEventReadsAndWaitsRefuseRecordsAndTimeOuts) {
  char buffer[4];
  DWORD count = 7;
  OVERLAPPED overlapped{};
  // An overlapped read, a timed blocking read and both kinds of wait each return 1, and the last
  // of them leaves 1 in m_lastError. The refused read also resets count to 0.
  EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count, &overlapped, INFINITE), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count, nullptr, 100), 1);
  EXPECT_EQ(serial.WaitForEvent(&overlapped, INFINITE), 1);
  EXPECT_EQ(serial.WaitForEvent(nullptr, 100), 1);
  EXPECT_EQ(serial.m_lastError, 1);

  // The blocking form reads what the device sent.
  ASSERT_TRUE(device->send("v 0001\r"));
  // With no timeout the read fills the whole 4-byte buffer from the 7 bytes sent.
  EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count, nullptr, INFINITE), 0);
  EXPECT_EQ(count, sizeof buffer);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "v 00");
}

TEST_F(SerialDeviceTest, AVanishedDeviceFailsEveryStepWithoutHanging) {
  ASSERT_EQ(serial.Configure(115200, 8, 0, 0), 0);
  // The read runs on another thread so that it can be blocked when the device is unplugged.
  auto reading = std::async(std::launch::async, [this] {
    char buffer[16];
    DWORD count = 0;
    return serial.Read(buffer, sizeof buffer, &count, nullptr, INFINITE);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the read block
  device->unplug(0);
  ASSERT_EQ(reading.wait_for(kPatience), std::future_status::ready);
  // The blocked read returns an error within kPatience.
  EXPECT_NE(reading.get(), 0);

  EXPECT_NE(serial.Configure(115200, 8, 0, 0), 0);
  // Close on the vanished port returns its last error and clears the handle, and reopening COM5
  // fails while the device is gone.
  EXPECT_EQ(serial.Close(), serial.m_lastError);
  EXPECT_EQ(serial.m_hPort, nullptr);
  EXPECT_NE(serial.Open("COM5", true), 0);
  EXPECT_EQ(serial.m_hPort, nullptr);
}
