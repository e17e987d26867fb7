// CSerial and the port interface where no device is involved: closed objects, bad handles,
// device names.
#include <gtest/gtest.h>
#include <string>
#include "keysim/device_tree.h"
#include "serial/port_device_name.h"
#include "serial/port_interface.h"
#include "serial/port_table.h"
#include "serial/serial_port.h"

// A CSerial that was never opened has no handle. Each operation either fails with 6, the Win32
// ERROR_INVALID_HANDLE, or reports -1 or 0 for a getter. The calls run in the order of the
// initializer list.
TEST(SerialClosed, EveryOperationButOpenFailsWithInvalidHandle) {
  CSerial serial;
  char buffer[8];
  DWORD count = 99;
  OVERLAPPED overlapped{};
  struct Case {
    const char *name;
    long result;
    long expected;
  } cases[] = {
      {"SetFlowControl", serial.SetFlowControl(FLOW_NONE), 6},
      {"Configure", serial.Configure(115200, 8, 0, 0), 6},
      {"SetEventCharacter", serial.SetEventCharacter('\r', true), 6},
      {"SetEventMask", serial.SetEventMask(EV_RXCHAR), 6},
      {"WaitForEvent", serial.WaitForEvent(&overlapped, 10), 6},
      {"SetReadTimeoutMode", serial.SetReadTimeoutMode(0), 6},
      {"GetBaudRate", serial.GetBaudRate(), -1},
      {"GetDataBits", serial.GetDataBits(), -1},
      {"GetParity", serial.GetParity(), -1},
      {"GetStopBits", serial.GetStopBits(), -1},
      {"GetFlowControl", serial.GetFlowControl(), -1},
      {"GetEventMask", static_cast<long>(serial.GetEventMask()), 0},
      {"GetEventCharacter", serial.GetEventCharacter(), 0},
      {"WriteString", serial.WriteString("x", &count, 100), 6},
      {"Close", serial.Close(), 6},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, c.expected) << c.name;

  count = 99;
  // Write on a closed object reports zero bytes written and sets m_lastError but leaves
  // m_lastWriteError at 0.
  EXPECT_EQ(serial.Write("abc", 3, &count, 100), 6);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(serial.m_lastError, 6);
  EXPECT_EQ(serial.m_lastWriteError, 0);
  count = 99;
  EXPECT_EQ(serial.Read(buffer, sizeof buffer, &count, nullptr, INFINITE), 6);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(serial.m_hPort, nullptr);
}

TEST(SerialClosed, OpenOfAMissingDeviceKeepsTheObjectClosed) {
  keysim::FakeDeviceTree tree;
  CSerial serial;
  // tree starts with no devices, so COM4 does not exist.
  LONG result = serial.Open("COM4", true);
  EXPECT_NE(result, 0);
  EXPECT_EQ(result, serial.m_lastError);
  EXPECT_EQ(serial.m_hPort, nullptr);
  // A null device name is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(serial.Open(nullptr, true), static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST(PortInterface, HandlesThatAreNotOpenPortsAreRejected) {
  InitSerialPorts();
  // None of these values was returned by an open, so each must be rejected with -1.
  const PORT_HANDLE handles[] = {0, static_cast<PORT_HANDLE>(0xFEEEFEEEu), -1, 12345, 0x7FFFFFFF};
  for (PORT_HANDLE handle : handles) {
    EXPECT_EQ(WritePort(handle, "x", 1), -1) << handle;
    EXPECT_EQ(ClosePort(handle), -1) << handle;
  }
}

TEST(PortInterface, OpeningAMissingPortFailsAndLeavesEverySlotFree) {
  keysim::FakeDeviceTree tree;
  InitSerialPorts();
  // The numbers lie on both sides of the switch from plain to prefixed device names at 10.
  for (int number : {1, 9, 10, 255}) EXPECT_EQ(OpenPort(number, nullptr, nullptr, 0, 115200, 0, 8, 0, FLOW_NONE), 0);
  for (const CSerial &slot : PortTable) ASSERT_EQ(slot.PortHandle(), nullptr);
}

TEST(PortInterface, DeviceNamesUseTheDeviceNamespaceFromTen) {
  const struct {
    int number;
    const char *name;
  } cases[] = {
      {1, "COM1"}, {9, "COM9"}, {10, "\\\\.\\COM10"}, {12, "\\\\.\\COM12"}, {2147483647, "\\\\.\\COM2147483647"}};
  for (const auto &c : cases) {
    char name[32];
    EXPECT_STREQ(PortDeviceName(c.number, name, sizeof name), c.name);
  }
  char small[6];
  // A 6-byte buffer holds 5 characters and the NUL, so the prefixed name is cut to \\.\C.
  EXPECT_STREQ(PortDeviceName(12, small, sizeof small), "\\\\.\\C");
}
