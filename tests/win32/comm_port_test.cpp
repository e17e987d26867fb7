// The comm services on a real port whose other end echoes what it receives. Opt-in: the port is
// named by VUROVA2_TEST_COM (under Wine: a pseudo-terminal behind dosdevices, see
// scripts/wine-comm.sh); without it the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/comm.h"
#include "win32/kernel.h"

namespace {

class CommPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char *name = std::getenv("VUROVA2_TEST_COM");
    if (name == nullptr || name[0] == '\0') GTEST_SKIP() << "VUROVA2_TEST_COM names no port";
    std::string path = std::string("\\\\.\\") + name;
    m_port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                         nullptr);
    ASSERT_NE(m_port, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    m_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // m_port is still nullptr when SetUp skipped, so both null and invalid are excluded before
    // closing.
    if (m_port != nullptr && m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
    if (m_event != nullptr) CloseHandle(m_event);
  }

  // Waits (bounded, so a fault fails instead of hanging) for an overlapped call to end.
  DWORD Finish(BOOL started, OVERLAPPED *overlapped) {
    DWORD count = 0;
    // A TRUE result means the call already finished and there is nothing to wait for; any error
    // other than pending is recorded, but the wait still runs so the result can be collected.
    if (!started) {
      DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) ADD_FAILURE() << "error " << error;
      EXPECT_EQ(WaitForSingleObject(overlapped->hEvent, 5000), WAIT_OBJECT_0);
    }
    // bWait is FALSE because the event wait above has already done the waiting.
    EXPECT_TRUE(GetOverlappedResult(m_port, overlapped, &count, FALSE)) << "error " << GetLastError();
    return count;
  }

  HANDLE m_port = nullptr;
  HANDLE m_event = nullptr;
};

TEST_F(CommPort, LineSettingsAndTimeoutsRoundTrip) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(GetCommState(m_port, &dcb));
  dcb.BaudRate = 115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  ASSERT_TRUE(SetCommState(m_port, &dcb));
  DCB back{};
  back.DCBlength = sizeof back;
  ASSERT_TRUE(GetCommState(m_port, &back));
  EXPECT_EQ(back.BaudRate, 115200u);
  EXPECT_EQ(back.ByteSize, 8);
  EXPECT_EQ(back.Parity, NOPARITY);
  EXPECT_EQ(back.StopBits, ONESTOPBIT);

  // The fields are interval, read multiplier, read constant, write multiplier and write constant:
  // a maximum interval with zero read totals makes a read return at once with whatever is
  // buffered, and writes get 1000 ms.
  COMMTIMEOUTS timeouts{0xFFFFFFFFu, 0, 0, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(m_port, &timeouts));
  COMMTIMEOUTS read{};
  ASSERT_TRUE(GetCommTimeouts(m_port, &read));
  EXPECT_EQ(read.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(read.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(read.WriteTotalTimeoutConstant, 1000u);

  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));
  DWORD mask = 0;
  ASSERT_TRUE(GetCommMask(m_port, &mask));
  EXPECT_EQ(mask, static_cast<DWORD>(EV_RXCHAR));
}

TEST_F(CommPort, OverlappedWriteIsEchoedAndRead) {
  COMMTIMEOUTS timeouts{0xFFFFFFFFu, 0, 0, 0, 1000};  // a read returns what is there at once
  ASSERT_TRUE(SetCommTimeouts(m_port, &timeouts));

  const char line[] = "v\r\n";
  OVERLAPPED writeOverlapped{};
  writeOverlapped.hEvent = m_event;
  // A null count is passed with the OVERLAPPED, and the byte count comes from Finish instead.
  EXPECT_EQ(Finish(WriteFile(m_port, line, 3, nullptr, &writeOverlapped), &writeOverlapped), 3u);

  std::string got;
  DWORD start = GetTickCount();
  // The echo may come back in pieces, so the loop reads until three bytes arrive or 5000 ms pass;
  // unsigned DWORD subtraction keeps the elapsed time right across a GetTickCount wrap.
  while (got.size() < 3 && GetTickCount() - start < 5000) {
    char buffer[16];
    OVERLAPPED readOverlapped{};
    readOverlapped.hEvent = m_event;
    // The event is manual-reset and shared with the write, so it is reset before each read;
    // otherwise an old signal would end Finish's wait before the read is done.
    ResetEvent(m_event);
    DWORD count = Finish(ReadFile(m_port, buffer, sizeof buffer, nullptr, &readOverlapped), &readOverlapped);
    got.append(buffer, count);
    // A short pause when nothing has arrived keeps the loop from spinning.
    if (count == 0) Sleep(5);
  }
  EXPECT_EQ(got, "v\r\n");
}

TEST_F(CommPort, AWaitForArrivingCharactersStaysPendingUntilOneArrives) {
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));
  OVERLAPPED waitOverlapped{};
  // A separate event keeps the write's completion on m_event from being mistaken for the end of
  // the wait.
  waitOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD events = 0;
  EXPECT_FALSE(WaitCommEvent(m_port, &events, &waitOverlapped));
  EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  // With nothing sent yet, the wait must still be pending after 100 ms.
  EXPECT_EQ(WaitForSingleObject(waitOverlapped.hEvent, 100), static_cast<DWORD>(WAIT_TIMEOUT));

  OVERLAPPED writeOverlapped{};
  writeOverlapped.hEvent = m_event;
  EXPECT_EQ(Finish(WriteFile(m_port, "v\r\n", 3, nullptr, &writeOverlapped), &writeOverlapped), 3u);
  // The other end echoes: the arriving characters end the wait.
  EXPECT_EQ(WaitForSingleObject(waitOverlapped.hEvent, 5000), WAIT_OBJECT_0);
  DWORD unused = 0;
  EXPECT_TRUE(GetOverlappedResult(m_port, &waitOverlapped, &unused, FALSE)) << "error " << GetLastError();
  // events is filled in only when the overlapped wait completes, so it is read after
  // GetOverlappedResult.
  EXPECT_TRUE(events & EV_RXCHAR);
  CloseHandle(waitOverlapped.hEvent);
}

}  // namespace
