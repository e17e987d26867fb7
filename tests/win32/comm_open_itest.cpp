/*
 * Integration tests that open a simulated serial device by COM name through CreateFileA. Each test
 * plugs a keysim::VirtualSerialDevice into a FakeDeviceTree and reserves a COM number for the
 * device's instance id with Win32ReserveComNumber. It then opens, writes, reads or closes the
 * port, and checks the result against what the device's Inbox received or what termios shows on
 * the tty node. The free-standing tests build their own tree and device. The fixture tests start
 * from CommFixture's open COM7 handle, so any test that closes m_port sets it to
 * INVALID_HANDLE_VALUE so that TearDown does not close it a second time.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/win32/comm_support.h"

namespace {

using commtest::CommFixture;
using commtest::ComName;
using commtest::InstanceIdOf;
using commtest::KeyIdentity;

// Share mode 0 asks for exclusive access, which the refused second open below depends on; the
// overlapped flag matches how the fixture opens its port.
HANDLE OpenCom(const std::string &name) {
  return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                     nullptr);
}

TEST(CommOpen, BothNameFormsReachTheDeviceOnItsComNumber) {
  struct Case {
    int number;
    std::string name;
  };
  // Both the plain and the device-namespace forms are tried, with one-, two- and three-digit
  // numbers and a lower-case name; numbers from 10 up appear only in the prefixed form.
  const Case cases[] = {{7, "COM7"}, {7, "\\\\.\\COM7"}, {10, "\\\\.\\COM10"}, {301, "\\\\.\\COM301"}, {4, "com4"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reserves a number for the same device identity, so earlier reservations are
    // cleared first and the case's number is the only one held.
    Win32ResetComNumbers();
    keysim::FakeDeviceTree tree;
    commtest::Inbox inbox;
    keysim::VirtualSerialDevice device(tree, KeyIdentity());
    // The inbox collects every byte the device receives, so the write below can be checked
    // exactly.
    inbox.attach(device);
    ASSERT_TRUE(device.plugIn());
    ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(device.identity()).c_str(), c.number));
    HANDLE port = OpenCom(c.name);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    // The handle was opened overlapped, yet a write with a null OVERLAPPED is expected to finish
    // synchronously with both bytes.
    EXPECT_TRUE(WriteFile(port, "v\r", 2, &written, nullptr));
    // waitFor returns everything gathered so far, so equality also shows that nothing extra
    // arrived.
    EXPECT_EQ(inbox.waitFor(2), "v\r");
    EXPECT_TRUE(CloseHandle(port));
  }
}

TEST(CommOpen, UnknownOrMalformedNamesAreNotFound) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(device.identity()).c_str(), 3));
  for (const char *name : {"COM9", "COM", "COM0", "COM03", "COM3:", "COMX", "LPT1", "", "\\\\.\\COM", "COM99999",
                           "\\\\?\\COM3", "/dev/ttyACM0"}) {
    SCOPED_TRACE(name);
    // The error is cleared first so that a leftover code cannot make the check pass.
    SetLastError(0);
    EXPECT_EQ(OpenCom(name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  // A null name is a parameter error, not a missing file.
  EXPECT_EQ(CreateFileA(nullptr, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CommOpen, PortWhoseNodeIsMissingIsNotFound) {
  keysim::FakeDeviceTree tree;
  keysim::VirtualSerialDevice device(tree, KeyIdentity());
  ASSERT_TRUE(device.plugIn());
  ASSERT_TRUE(Win32ReserveComNumber(InstanceIdOf(device.identity()).c_str(), 3));
  // The device node is deleted from the dev root while the reservation stays, so COM3 still
  // resolves to a node that no longer exists.
  ASSERT_EQ(::unlink((tree.devRoot() + "/" + device.ttyName()).c_str()), 0);
  EXPECT_EQ(OpenCom("COM3"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

using CommOpenFixture = CommFixture;

// The fixture already holds COM7, and a second open is refused with and without the overlapped
// flag.
TEST_F(CommOpenFixture, SecondOpenIsDeniedUntilTheFirstCloses) {
  EXPECT_EQ(open(FILE_FLAG_OVERLAPPED), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The first handle is unharmed by the refused opens.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(m_port, "a", 1, &written, nullptr));
  EXPECT_EQ(m_inbox.waitFor(1), "a");

  ASSERT_TRUE(CloseHandle(m_port));
  // The result is stored in m_port so that TearDown closes the reopened handle.
  m_port = open(FILE_FLAG_OVERLAPPED);
  EXPECT_NE(m_port, INVALID_HANDLE_VALUE) << GetLastError();
}

TEST_F(CommOpenFixture, ClosingRestoresTheTerminalSettingsFoundAtOpen) {
  ASSERT_TRUE(CloseHandle(m_port));
  // Marked invalid so that TearDown does not close the handle again.
  m_port = INVALID_HANDLE_VALUE;
  // The tty is opened directly, beside the port, to set and read its termios.
  int fd = ::open(ttyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios cooked;
  ASSERT_EQ(tcgetattr(fd, &cooked), 0);
  // Canonical, echoing and output-processed modes are turned on, so the raw mode applied at open
  // and the restore at close can each be seen.
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_oflag |= OPOST;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &cooked), 0);

  m_port = open(FILE_FLAG_OVERLAPPED);
  ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
  termios during;
  ASSERT_EQ(tcgetattr(fd, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);  // raw while the program has it
  EXPECT_EQ(during.c_oflag & OPOST, 0u);

  ASSERT_TRUE(CloseHandle(m_port));
  m_port = INVALID_HANDLE_VALUE;
  termios after;
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  // Both flags are back, so close restored the settings saved at open and did not leave the tty
  // raw.
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  EXPECT_NE(after.c_oflag & OPOST, 0u);
  ::close(fd);
}

// As a COM port on Windows: what the device sent while the port was closed (or another program
// left unread) is never read as the answer to the next command.
TEST_F(CommOpenFixture, APortOpensWithNothingLeftFromBefore) {
  ASSERT_TRUE(CloseHandle(m_port));
  m_port = INVALID_HANDLE_VALUE;
  // Six bytes are sent while no handle is open.
  ASSERT_TRUE(m_device->send("stale\r"));
  int fd = ::open(ttyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int waiting = 0;
  // Polls FIONREAD up to 2500 times, 2 ms apart (about five seconds), until all six bytes wait at
  // the tty.
  for (int i = 0; i < 2500 && waiting < 6; ++i) {
    ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    if (waiting < 6) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(fd);
  // Without the bytes queued first, an empty queue after the open would prove nothing.
  ASSERT_EQ(waiting, 6) << "the stale bytes never reached the terminal";

  m_port = open(FILE_FLAG_OVERLAPPED);
  ASSERT_NE(m_port, INVALID_HANDLE_VALUE) << GetLastError();
  COMSTAT status{};
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(m_port, &errors, &status));
  // The open discarded the six queued bytes.
  EXPECT_EQ(status.cbInQue, 0u);
  ASSERT_TRUE(m_device->send("fresh\r"));
  ASSERT_TRUE(waitForInput(6));
  char buffer[6] = {};
  DWORD read = 0;
  // The overlapped read may complete at once or return ERROR_IO_PENDING; both paths end with the
  // byte count in read.
  if (!ReadFile(m_port, buffer, sizeof buffer, &read, &m_overlapped)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &read, TRUE));
  }
  // The string is built with the returned count, so a short read shows up as a mismatch.
  EXPECT_EQ(std::string(buffer, read), "fresh\r");
}

TEST_F(CommOpenFixture, ClosedHandleIsInvalidForEveryCall) {
  // The handle value is kept so it can be used after it is closed.
  HANDLE stale = m_port;
  ASSERT_TRUE(CloseHandle(m_port));
  m_port = INVALID_HANDLE_VALUE;
  DCB dcb{};
  DWORD count = 0;
  char byte;
  EXPECT_FALSE(GetCommState(stale, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(stale, &byte, 1, &count, &m_overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(stale, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A second close of the same value fails too.
  EXPECT_FALSE(CloseHandle(stale));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
