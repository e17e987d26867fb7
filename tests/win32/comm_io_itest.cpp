/*
 * Tests reads, writes, cancellation and comm events on an emulated COM port, with a simulated
 * device on the far end. CommFixture supplies the port m_port, the overlapped record m_overlapped
 * with its event m_event, the device m_device, and m_inbox holding what the device received.
 * Completion is checked several ways: through the event, through the record's Internal and
 * InternalHigh, and through GetOverlappedResult both with and without waiting.
 */
#include <atomic>
#include <cstring>
#include <vector>

#include "tests/win32/comm_support.h"

namespace {

using CommIo = commtest::CommFixture;
using Clock = std::chrono::steady_clock;

// The default of 0 only polls the event.
bool Signalled(HANDLE event, DWORD ms = 0) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }

TEST_F(CommIo, ReadCompletesAtOnceWhenTheBytesAreThere) {
  ASSERT_TRUE(m_device->send("abc"));
  // Waiting until the port holds the bytes makes the read below complete at once instead of
  // pending.
  ASSERT_TRUE(waitForInput(3));
  char buffer[8] = {};
  DWORD count = 99;
  // A read that completes at once returns TRUE and still sets the event and fills the record, so
  // GetOverlappedResult below agrees with it.
  ASSERT_TRUE(ReadFile(m_port, buffer, 3, &count, &m_overlapped));
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_TRUE(Signalled(m_event));
  // Internal holds the status, 0 for success, and InternalHigh holds the byte count.
  EXPECT_EQ(m_overlapped.Internal, 0u);
  EXPECT_EQ(m_overlapped.InternalHigh, 3u);
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(count, 3u);
}

TEST_F(CommIo, ReadWaitsForTheFullCountWithZeroTimeouts) {
  char buffer[8] = {};
  DWORD count = 0;
  // With the fixture's zero timeouts, the read pends until all 4 requested bytes are there.
  ASSERT_FALSE(ReadFile(m_port, buffer, 4, &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  ASSERT_TRUE(m_device->send("ab"));
  EXPECT_FALSE(Signalled(m_event, 100));  // half of it is not enough
  ASSERT_TRUE(m_device->send("cd"));
  ASSERT_TRUE(Signalled(m_event, 5000));
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(count, 4u);
  EXPECT_STREQ(buffer, "abcd");
}

TEST_F(CommIo, ReadTimeoutModes) {
  // MAXDWORD interval with zero totals: at once with what is there, even nothing.
  COMMTIMEOUTS immediate = {0xFFFFFFFFu, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(m_port, &immediate));
  char buffer[16] = {};
  DWORD count = 99;
  ASSERT_TRUE(ReadFile(m_port, buffer, sizeof(buffer), &count, &m_overlapped));
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(m_device->send("xy"));
  ASSERT_TRUE(waitForInput(2));
  ASSERT_TRUE(ReadFile(m_port, buffer, sizeof(buffer), &count, &m_overlapped));
  EXPECT_EQ(count, 2u);

  // A total time-out ends the read successfully with what arrived.
  COMMTIMEOUTS total = {0, 0, 50, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(m_port, &total));
  auto start = Clock::now();
  ASSERT_FALSE(ReadFile(m_port, buffer, sizeof(buffer), &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_TRUE(m_device->send("z"));
  // The read waits out the full 50 ms even though a byte came early, because the 16-byte buffer
  // isn't filled. The 45 ms lower bound allows for timer slack.
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
  EXPECT_EQ(count, 1u);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(45));

  // Interval time-out: the first byte starts the clock, a gap ends the read.
  COMMTIMEOUTS interval = {200, 0, 0, 0, 0};  // generous: both bytes arrive in one write
  ASSERT_TRUE(SetCommTimeouts(m_port, &interval));
  ASSERT_FALSE(ReadFile(m_port, buffer, sizeof(buffer), &count, &m_overlapped));
  EXPECT_FALSE(Signalled(m_event, 100));  // no byte yet: no clock running
  ASSERT_TRUE(m_device->send("pq"));
  // No further byte follows "pq" within 200 ms, so the interval timeout ends the read with 2
  // bytes.
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
  EXPECT_EQ(count, 2u);
}

TEST_F(CommIo, CancelEndsTheCallersPendingOperationsOnly) {
  char buffer[4];
  DWORD count = 0;
  ASSERT_FALSE(ReadFile(m_port, buffer, 4, &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

  // Another thread's cancel (a writer giving up) leaves this read alone.
  std::thread other([&] { EXPECT_TRUE(CancelIo(m_port)); });
  other.join();
  // CancelIo cancels only the requests issued by the calling thread, so the read issued on this
  // thread is still pending.
  EXPECT_FALSE(Signalled(m_event, 50));
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

  ASSERT_TRUE(CancelIo(m_port));
  EXPECT_TRUE(Signalled(m_event));
  // Waiting with TRUE on a cancelled read returns at once with ERROR_OPERATION_ABORTED.
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);

  // The port still works afterwards.
  ASSERT_TRUE(m_device->send("ok"));
  // The bytes may already be there, so the read may complete at once or pend, and both are
  // accepted.
  if (!ReadFile(m_port, buffer, 2, &count, &m_overlapped)) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST_F(CommIo, WriteCompletesAndReachesTheDevice) {
  DWORD count = 0;
  BOOL done = WriteFile(m_port, "ping\r", 5, &count, &m_overlapped);
  if (!done) {
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
  }
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(Signalled(m_event));
  // The device receives exactly the bytes written.
  EXPECT_EQ(m_inbox.waitFor(5), "ping\r");

  // A record never used reports at once, as a writer expects before its first write.
  OVERLAPPED fresh{};
  EXPECT_TRUE(GetOverlappedResult(m_port, &fresh, &count, TRUE));
  EXPECT_EQ(count, 0u);
}

TEST_F(CommIo, WriteToAPeerThatStopsReadingStaysPendingUntilCancelled) {
  m_device->setReading(false);
  // The write is large enough to stay pending while the device isn't reading.
  std::vector<char> big(1 << 20, 'x');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(m_port, big.data(), static_cast<DWORD>(big.size()), &count, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  EXPECT_FALSE(Signalled(m_event, 200));
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  COMSTAT status{};
  DWORD errors = 0;
  // ClearCommError still succeeds while a write is pending.
  ASSERT_TRUE(ClearCommError(m_port, &errors, &status));

  ASSERT_TRUE(CancelIo(m_port));
  EXPECT_TRUE(Signalled(m_event));
  EXPECT_FALSE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  // A cancelled write still reports how many bytes went out before the cancel: some, but not all.
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, big.size());
}

TEST_F(CommIo, WriteTimeoutEndsTheWriteWithAShortCount) {
  m_device->setReading(false);
  // WriteTotalTimeoutConstant of 100 ms bounds the whole write.
  COMMTIMEOUTS timeouts = {0, 0, 0, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(m_port, &timeouts));
  std::vector<char> big(1 << 20, 'x');
  DWORD count = 0;
  ASSERT_FALSE(WriteFile(m_port, big.data(), static_cast<DWORD>(big.size()), &count, &m_overlapped));
  ASSERT_TRUE(Signalled(m_event, 5000));
  // A write ended by its timeout succeeds with a short count; it doesn't fail.
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  EXPECT_LT(count, big.size());
}

TEST_F(CommIo, ClosingEndsPendingOperationsAndSetsTheirEvents) {
  char buffer[4];
  DWORD count = 0;
  ASSERT_FALSE(ReadFile(m_port, buffer, 4, &count, &m_overlapped));
  ASSERT_TRUE(CloseHandle(m_port));
  // m_port is marked invalid because the handle is already closed.
  m_port = INVALID_HANDLE_VALUE;
  EXPECT_TRUE(Signalled(m_event, 5000));
  EXPECT_EQ(m_overlapped.Internal, ERROR_OPERATION_ABORTED);
}

TEST_F(CommIo, SynchronousHandleBlocksUntilDone) {
  ASSERT_TRUE(CloseHandle(m_port));
  // open(0) gives a handle used here without an OVERLAPPED record, so ReadFile blocks until all 5
  // bytes arrive about 50 ms later.
  m_port = open(0);
  ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_device->send("hello");
  });
  char buffer[8] = {};
  DWORD count = 0;
  EXPECT_TRUE(ReadFile(m_port, buffer, 5, &count, nullptr));
  sender.join();
  EXPECT_EQ(count, 5u);
  EXPECT_STREQ(buffer, "hello");
}

TEST_F(CommIo, WaitCommEventReportsArrivingCharacters) {
  DWORD events = 0;
  EXPECT_FALSE(WaitCommEvent(m_port, &events, &m_overlapped));  // no mask yet
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR | EV_ERR));
  ASSERT_FALSE(WaitCommEvent(m_port, &events, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_TRUE(m_device->send("!"));
  ASSERT_TRUE(Signalled(m_event, 5000));
  DWORD count = 0;
  ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, FALSE));
  // Only the event that happened is reported, even though EV_ERR is also in the mask.
  EXPECT_EQ(events, EV_RXCHAR);

  char byte;
  // Reading the byte empties the queue before the next wait.
  ASSERT_TRUE(ReadFile(m_port, &byte, 1, &count, &m_overlapped));
  ASSERT_FALSE(WaitCommEvent(m_port, &events, &m_overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // Changing the mask ends a pending wait with no events.
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));
  ASSERT_TRUE(Signalled(m_event, 5000));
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
      // The reader asks for one byte at a time, so each 'r' is appended as soon as it arrives.
      if (!ReadFile(m_port, buffer, 1, &count, &record)) {
        if (GetLastError() != ERROR_IO_PENDING) break;
        // Polls every 20 ms so a stop request can cancel the pending read. The cancel runs on this
        // thread, which issued the read, so it takes effect.
        while (WaitForSingleObject(readEvent, 20) == WAIT_TIMEOUT) {
          if (stop.load()) {
            CancelIo(m_port);
            break;
          }
        }
        // After a cancel this call fails, which ends the loop.
        if (!GetOverlappedResult(m_port, &record, &count, TRUE)) break;
      }
      received.append(buffer, count);
      receivedCount.store(received.size());
    }
  });
  for (int i = 0; i < 50; ++i) {
    DWORD count = 0;
    std::string line = "line" + std::to_string(i) + "\r";
    // Writes use m_overlapped and its event, separate from the reader's record. Each write
    // finishes before the next one reuses the record.
    BOOL done = WriteFile(m_port, line.data(), static_cast<DWORD>(line.size()), &count, &m_overlapped);
    if (!done) {
      ASSERT_TRUE(GetOverlappedResult(m_port, &m_overlapped, &count, TRUE));
    }
    // One 'r' per line gives the 50 bytes the reader must see.
    ASSERT_TRUE(m_device->send("r"));
  }
  // Every byte has arrived at each end before the reader is stopped.
  auto until = Clock::now() + std::chrono::seconds(30);
  // receivedCount is atomic, so this thread can read it while the reader is still appending.
  while (Clock::now() < until && (m_inbox.waitFor(0).size() < 50 * 6 || receivedCount.load() < 50)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop.store(true);
  reader.join();
  CloseHandle(readEvent);
  EXPECT_EQ(received, std::string(50, 'r'));
  // Only the first line of the device's bytes is checked.
  EXPECT_EQ(m_inbox.waitFor(0).substr(0, 6), "line0\r");
}

}  // namespace
