/*
 * Tests what the comm calls report once the device vanishes. A pending read or write ends with
 * ERROR_DEVICE_NOT_CONNECTED, the calls after it report the same, and each kind of first call made
 * after an unplug finds out by itself. A replug under a different tty name still answers on the
 * same COM number. The fixture tests use CommFixture's open COM7 and its manual-reset event, while
 * the table test builds its own device on COM5 for each case.
 */
#include <functional>

#include "tests/win32/comm_support.h"

namespace {

using CommUnplug = commtest::CommFixture;

bool Signalled(HANDLE event, DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

TEST_F(CommUnplug, PendingReadEndsWithDeviceNotConnected) {
  char buffer[4];
  DWORD count = 0;
  // With nothing sent, the overlapped read has no data and must go pending.
  ASSERT_FALSE(ReadFile(m_port, buffer, 4, &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  m_device->unplug(0);
  ASSERT_TRUE(Signalled(m_event, 5000));
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // Everything after it says the same.
  COMSTAT status{};
  DWORD errors = 0;
  EXPECT_FALSE(ClearCommError(m_port, &errors, &status));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(WriteFile(m_port, "x", 1, &count, &m_overlapped));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  // Closing still succeeds on a vanished device; m_port is then marked invalid so TearDown skips
  // it.
  EXPECT_TRUE(CloseHandle(m_port));
  m_port = INVALID_HANDLE_VALUE;
}

TEST_F(CommUnplug, PendingWriteEndsWithDeviceNotConnected) {
  // The device stops reading, so a one-megabyte write cannot drain and stays pending.
  m_device->setReading(false);
  std::vector<char> big(1 << 20, 'x');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(m_port, big.data(), static_cast<DWORD>(big.size()), &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  m_device->unplug(0);
  ASSERT_TRUE(Signalled(m_event, 5000));
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

// With nothing pending at the unplug, the first call of each kind finds out by itself.
TEST(CommUnplugFirstCall, EachCallReportsTheVanishedDevice) {
  struct Case {
    const char *call;
    std::function<BOOL(HANDLE, OVERLAPPED *)> run;
  };
  // Static, so the lambdas, which capture nothing, can read into it.
  static char buffer[8];
  const Case cases[] = {
      {"ClearCommError",
       [](HANDLE port, OVERLAPPED *) {
         COMSTAT status{};
         DWORD errors = 0;
         return ClearCommError(port, &errors, &status);
       }},
      {"WriteFile",
       [](HANDLE port, OVERLAPPED *record) {
         DWORD count = 0;
         return WriteFile(port, "x", 1, &count, record);
       }},
      {"ReadFile",
       [](HANDLE port, OVERLAPPED *record) {
         DWORD count = 0;
         return ReadFile(port, buffer, 1, &count, record);
       }},
      {"ReadFile at once",
       [](HANDLE port, OVERLAPPED *record) {
         // A maximum interval with zero totals makes the read return at once, so this case takes
         // the path that completes immediately rather than the pending one.
         COMMTIMEOUTS immediate = {0xFFFFFFFFu, 0, 0, 0, 0};
         SetCommTimeouts(port, &immediate);
         DWORD count = 0;
         return ReadFile(port, buffer, 1, &count, record);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // Every case reserves COM5 for the same identity, so earlier reservations are cleared first.
    Win32ResetComNumbers();
    keysim::FakeDeviceTree tree;
    keysim::VirtualSerialDevice device(tree, commtest::KeyIdentity());
    ASSERT_TRUE(device.plugIn());
    ASSERT_TRUE(Win32ReserveComNumber(commtest::InstanceIdOf(device.identity()).c_str(), 5));
    HANDLE port =
        CreateFileA("COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED record{};
    record.hEvent = event;
    // The device goes away before any call is made, so nothing is pending when it does.
    device.unplug(0);
    BOOL result = c.run(port, &record);
    DWORD error = GetLastError();
    // A call may fail at once or go pending; a pending call is followed to its result, so the
    // final error is checked in both cases.
    if (!result && error == ERROR_IO_PENDING) {
      DWORD count = 0;
      ASSERT_TRUE(Signalled(event, 5000));
      result = GetOverlappedResult(port, &record, &count, FALSE);
      error = GetLastError();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(error, ERROR_DEVICE_NOT_CONNECTED);
    CloseHandle(port);
    CloseHandle(event);
  }
}

TEST_F(CommUnplug, ReplugUnderANewTtyNameKeepsTheComNumber) {
  ASSERT_TRUE(CloseHandle(m_port));
  m_port = INVALID_HANDLE_VALUE;
  std::string firstTty = m_device->ttyName();
  m_device->unplug(0);
  // While the device is unplugged, COM7 is not found.
  EXPECT_EQ(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Another device takes the old tty name meanwhile.
  keysim::VirtualSerialDevice other(m_tree, commtest::KeyIdentity("OTHER"));
  ASSERT_TRUE(other.plugIn());
  // The other device takes the freed tty name, so finding the port by tty name would reach the
  // wrong device.
  ASSERT_EQ(other.ttyName(), firstTty);
  ASSERT_TRUE(m_device->plugIn());
  ASSERT_NE(m_device->ttyName(), firstTty);

  m_port = open(FILE_FLAG_OVERLAPPED);
  ASSERT_NE(m_port, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(m_port, "back", 4, &count, nullptr));
  // The inbox is still attached to m_device, so these bytes show that COM7 followed the original
  // device's instance id to its new tty.
  EXPECT_EQ(m_inbox.waitFor(4), "back");
}

}  // namespace
