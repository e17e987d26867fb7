#include <atomic>
#include <cstring>
#include <vector>

#include "tests/win32/comm_support.h"

namespace {

using CommIo = commtest::CommFixture;
using Clock = std::chrono::steady_clock;

bool Signalled(HANDLE event, DWORD ms = 0) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

TEST_F(CommIo, ReadCompletesAtOnceWhenTheBytesAreThere) {
  ASSERT_TRUE(device_->send("abc"));
  ASSERT_TRUE(waitForInput(3));
  char buffer[8] = {};
  DWORD count = 99;
  ASSERT_TRUE(ReadFile(port_, buffer, 3, &count, &overlapped_));
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(Signalled(event_));
  EXPECT_EQ(overlapped_.Internal, 0u);
  EXPECT_EQ(overlapped_.InternalHigh, 3u);
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(count, 3u);
}

TEST_F(CommIo, ReadWaitsForTheFullCountWithZeroTimeouts) {
  char buffer[8] = {};
  DWORD count = 0;
  ASSERT_FALSE(ReadFile(port_, buffer, 4, &count, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  ASSERT_TRUE(device_->send("ab"));
  EXPECT_FALSE(Signalled(event_, 100));  // half of it is not enough
  ASSERT_TRUE(device_->send("cd"));
  ASSERT_TRUE(Signalled(event_, 5000));
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(count, 4u);
  EXPECT_STREQ(buffer, "abcd");
}

TEST_F(CommIo, ReadTimeoutModes) {
  // MAXDWORD interval with zero totals: at once with what is there, even nothing.
  COMMTIMEOUTS immediate = {0xFFFFFFFFu, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port_, &immediate));
  char buffer[16] = {};
  DWORD count = 99;
  ASSERT_TRUE(ReadFile(port_, buffer, sizeof(buffer), &count, &overlapped_));
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(device_->send("xy"));
  ASSERT_TRUE(waitForInput(2));
  ASSERT_TRUE(ReadFile(port_, buffer, sizeof(buffer), &count, &overlapped_));
  EXPECT_EQ(count, 2u);

  // A total time-out ends the read successfully with what arrived.
  COMMTIMEOUTS total = {0, 0, 50, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port_, &total));
  auto start = Clock::now();
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof(buffer), &count, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_TRUE(device_->send("z"));
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
  EXPECT_EQ(count, 1u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));

  // Interval time-out: the first byte starts the clock, a gap ends the read.
  COMMTIMEOUTS interval = {200, 0, 0, 0, 0};  // generous: both bytes arrive in one write
  ASSERT_TRUE(SetCommTimeouts(port_, &interval));
  ASSERT_FALSE(ReadFile(port_, buffer, sizeof(buffer), &count, &overlapped_));
  EXPECT_FALSE(Signalled(event_, 100));  // no byte yet: no clock running
  ASSERT_TRUE(device_->send("pq"));
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
  EXPECT_EQ(count, 2u);
}

TEST_F(CommIo, CancelEndsTheCallersPendingOperationsOnly) {
  char buffer[4];
  DWORD count = 0;
  ASSERT_FALSE(ReadFile(port_, buffer, 4, &count, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

  // Another thread's cancel (a writer giving up) leaves this read alone.
  std::thread other([&] { EXPECT_TRUE(CancelIo(port_)); });
  other.join();
  EXPECT_FALSE(Signalled(event_, 50));
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  ASSERT_TRUE(CancelIo(port_));
  EXPECT_TRUE(Signalled(event_));
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

  // The port still works afterwards.
  ASSERT_TRUE(device_->send("ok"));
  if (!ReadFile(port_, buffer, 2, &count, &overlapped_)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST_F(CommIo, WriteCompletesAndReachesTheDevice) {
  DWORD count = 0;
  BOOL done = WriteFile(port_, "ping\r", 5, &count, &overlapped_);
  if (!done) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
  }
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(Signalled(event_));
  EXPECT_EQ(inbox_.waitFor(5), "ping\r");

  // A record never used reports at once, as a writer expects before its first write.
  OVERLAPPED fresh{};
  EXPECT_TRUE(GetOverlappedResult(port_, &fresh, &count, TRUE));
  EXPECT_EQ(count, 0u);
}

TEST_F(CommIo, WriteToAPeerThatStopsReadingStaysPendingUntilCancelled) {
  device_->setReading(false);
  std::vector<char> big(1 << 20, 'x');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(port_, big.data(), static_cast<DWORD>(big.size()), &count, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(Signalled(event_, 200));
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  COMSTAT status{};
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(port_, &errors, &status));

  ASSERT_TRUE(CancelIo(port_));
  EXPECT_TRUE(Signalled(event_));
  EXPECT_FALSE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, big.size());
}

TEST_F(CommIo, WriteTimeoutEndsTheWriteWithAShortCount) {
  device_->setReading(false);
  COMMTIMEOUTS timeouts = {0, 0, 0, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(port_, &timeouts));
  std::vector<char> big(1 << 20, 'x');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(port_, big.data(), static_cast<DWORD>(big.size()), &count, &overlapped_));
  ASSERT_TRUE(Signalled(event_, 5000));
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_LT(count, big.size());
}

TEST_F(CommIo, ClosingEndsPendingOperationsAndSetsTheirEvents) {
  char buffer[4];
  DWORD count = 0;
  ASSERT_FALSE(ReadFile(port_, buffer, 4, &count, &overlapped_));
  ASSERT_TRUE(CloseHandle(port_));
  port_ = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(Signalled(event_, 5000));
  EXPECT_EQ(overlapped_.Internal, ERROR_OPERATION_ABORTED);
}

TEST_F(CommIo, SynchronousHandleBlocksUntilDone) {
  ASSERT_TRUE(CloseHandle(port_));
  port_ = open(0);
  ASSERT_NE(port_, INVALID_HANDLE_VALUE);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device_->send("hello");
  });
  char buffer[8] = {};
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(port_, buffer, 5, &count, nullptr));
  sender.join();
  EXPECT_EQ(count, 5u);
  EXPECT_STREQ(buffer, "hello");
}

TEST_F(CommIo, WaitCommEventReportsArrivingCharacters) {
  DWORD events = 0;
  EXPECT_FALSE(WaitCommEvent(port_, &events, &overlapped_));  // no mask yet
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR | EV_ERR));
  ASSERT_FALSE(WaitCommEvent(port_, &events, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_TRUE(device_->send("!"));
  ASSERT_TRUE(Signalled(event_, 5000));
  DWORD count = 0;
  ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, FALSE));
  EXPECT_EQ(events, EV_RXCHAR);

  char byte;
  ASSERT_TRUE(ReadFile(port_, &byte, 1, &count, &overlapped_));
  ASSERT_FALSE(WaitCommEvent(port_, &events, &overlapped_));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Changing the mask ends a pending wait with no events.
  ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
  ASSERT_TRUE(Signalled(event_, 5000));
  EXPECT_EQ(events, 0u);
}

TEST_F(CommIo, ReaderAndWriterThreadsShareThePort) {
  // The pattern of a receive thread beside a writer: one read always pending, writes meanwhile.
  std::atomic<bool> stop{false};
  std::string received;  // the reader's own; the test reads it after the join
  std::atomic<size_t> receivedCount{0};
  HANDLE readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread reader([&] {
    OVERLAPPED record{};
    record.hEvent = readEvent;
    char buffer[64];
    while (!stop.load()) {
      DWORD count = 0;
      if (!ReadFile(port_, buffer, 1, &count, &record)) {
        if (GetLastError() != ERROR_IO_PENDING) break;
        while (WaitForSingleObject(readEvent, 20) == WAIT_TIMEOUT) {
          if (stop.load()) {
            CancelIo(port_);
            break;
          }
        }
        if (!GetOverlappedResult(port_, &record, &count, TRUE)) break;
      }
      received.append(buffer, count);
      receivedCount.store(received.size());
    }
  });
  for (int i = 0; i < 50; ++i) {
    DWORD count = 0;
    std::string line = "line" + std::to_string(i) + "\r";
    BOOL done = WriteFile(port_, line.data(), static_cast<DWORD>(line.size()), &count, &overlapped_);
    if (!done) {
      ASSERT_TRUE(GetOverlappedResult(port_, &overlapped_, &count, TRUE));
    }
    ASSERT_TRUE(device_->send("r"));
  }
  // Every byte has arrived at each end before the reader is stopped.
  auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until && (inbox_.waitFor(0).size() < 50 * 6 || receivedCount.load() < 50)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop.store(true);
  reader.join();
  CloseHandle(readEvent);
  EXPECT_EQ(received, std::string(50, 'r'));
  EXPECT_EQ(inbox_.waitFor(0).substr(0, 6), "line0\r");
}

}  // namespace
