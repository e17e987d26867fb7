/*
 * Exercises the Win32 kernel layer: handles, events, mutexes, waits, threads, per-thread last
 * error, interlocked operations and critical sections. Each test creates its own objects, drives
 * them from std::threads where needed and closes its handles at the end, so tests stay
 * independent. Tests under #ifndef _WIN32 also use the clock and handle hooks from win32/hooks.h,
 * while the rest run against the real API as well.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "win32/kernel.h"
#ifndef _WIN32
#include "win32/hooks.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock, truncated by duration_cast, so 149.9 ms reads as 149.
long ElapsedMs(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

#ifndef _WIN32
// Our stand-in never hands out a closed handle's value again, so a stale handle fails instead of
// reaching another object; Windows reuses values at once.
TEST(Handles, AreNeverReusedAndNeverSpecialValues) {
  // Over 200 create and close cycles, a recycled value would make the insert into seen fail.
  std::set<uintptr_t> seen;
  for (int i = 0; i < 200; ++i) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    auto value = reinterpret_cast<uintptr_t>(event);
    // The value must differ from -1 in full and from 0xFEEEFEEE in its low 32 bits; the next test
    // passes that value as a fake handle.
    EXPECT_NE(value, static_cast<uintptr_t>(-1));
    EXPECT_NE(value & 0xFFFFFFFFu, 0xFEEEFEEEu);
    EXPECT_TRUE(seen.insert(value).second);
    ASSERT_TRUE(CloseHandle(event));
  }
}

#endif  // _WIN32

TEST(Handles, StaleNullAndWrongKindFailWithInvalidHandle) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  struct Case {
    const char *what;
    BOOL result;
  };
  SetLastError(0);
  // Each call runs in the initializer, in order, before any check. The event is already closed,
  // null is never valid, and SetEvent on a mutex or ReleaseMutex on an event must fail as the
  // wrong kind.
  Case cases[] = {
      {"close stale", CloseHandle(event)},
      {"close null", CloseHandle(nullptr)},
      {"set stale", SetEvent(event)},
      {"reset null", ResetEvent(nullptr)},
      {"set a mutex", SetEvent(mutex)},
      {"release an event", ReleaseMutex(event)},
      {"release fake", ReleaseMutex(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0xFEEEFEEE)))},
  };
  for (const Case &c : cases) EXPECT_EQ(c.result, FALSE) << c.what;
  SetLastError(0);
  // A stale handle makes the wait fail with ERROR_INVALID_HANDLE rather than time out.
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  DWORD code = 0;
  // A mutex handle passed where a thread is expected is the wrong kind, and it fails with the same
  // error.
  EXPECT_FALSE(GetExitCodeThread(mutex, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(mutex);
}

TEST(Events, ManualStaysSetAutoReleasesOneWaiter) {
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  // A zero timeout only polls. The manual event stays signalled through both waits, while the
  // auto-reset one is consumed by the first, so the second times out.
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Waits, TimeOutNeitherEarlyNorMuchLate) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 150), WAIT_TIMEOUT);
  long elapsed = ElapsedMs(start);
  // The 149 lower bound allows for ElapsedMs truncating, and 2000 leaves room for a loaded
  // machine.
  EXPECT_GE(elapsed, 149);
  EXPECT_LT(elapsed, 2000);
  CloseHandle(event);
}

TEST(Waits, AnotherThreadWakesTheWaiter) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([event] {
    // The 50 ms sleep makes it likely the main thread is already blocked when SetEvent comes; the
    // 10 s timeout only bounds a failure.
    Sleep(50);
    SetEvent(event);
  });
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Waits, LowestSignalledIndexWinsAndWaitAllNeedsAll) {
  HANDLE events[3];
  for (HANDLE &e : events) e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetEvent(events[2]);
  SetEvent(events[1]);
  // With events 1 and 2 set, wait-any reports the lowest signalled index, giving WAIT_OBJECT_0 +
  // 1. Wait-all must time out while event 0 is clear.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0);
  // Once all three are set, wait-all succeeds; the events are manual-reset, so the earlier
  // wait-any calls did not clear them.
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 0), WAIT_OBJECT_0);
  // A count of zero is rejected with WAIT_FAILED.
  EXPECT_EQ(WaitForMultipleObjects(0, events, FALSE, 0), WAIT_FAILED);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(Mutexes, OwnerReentersOthersWaitNonOwnerCannotRelease) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // The owner re-enters, so this second wait succeeds and two releases will be needed.
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  std::atomic<DWORD> otherWait{0};
  std::atomic<BOOL> otherRelease{TRUE};
  std::thread other([&] {
    // The other thread does not own the mutex, so its release fails and its 30 ms wait times out;
    // atomics carry both results past the join.
    otherRelease = ReleaseMutex(mutex);
    otherWait = WaitForSingleObject(mutex, 30);
  });
  other.join();
  EXPECT_FALSE(otherRelease.load());
  EXPECT_EQ(otherWait.load(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Two acquisitions take two releases, and a third release fails because the mutex is no longer
  // owned; another thread can then take it.
  EXPECT_FALSE(ReleaseMutex(mutex));
  std::thread taker([&] { otherWait = WaitForSingleObject(mutex, 1000); });
  taker.join();
  EXPECT_EQ(otherWait.load(), WAIT_OBJECT_0);
  CloseHandle(mutex);
}

std::atomic<bool> g_mayReturn{false};
// Returns its parameter as the exit code, but only after g_mayReturn is set, so the test can
// observe the thread while it is still active.
DWORD WINAPI ReturnParameterWhenAllowed(LPVOID parameter) {
  // Held until the test has seen it running: a fixed sleep can end first on a loaded machine.
  while (!g_mayReturn) Sleep(1);
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST(Threads, HandleSignalsAtEndWithExitCode) {
  DWORD id = 0;
  g_mayReturn = false;
  // 42 travels through the LPVOID parameter and must come back as the exit code.
  HANDLE thread = CreateThread(nullptr, 0, ReturnParameterWhenAllowed, reinterpret_cast<LPVOID>(uintptr_t{42}), 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // While the thread spins on g_mayReturn, it reports STILL_ACTIVE and its handle is unsignalled.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  g_mayReturn = true;
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(thread);
}

std::atomic<bool> g_release{false};
DWORD WINAPI WaitForRelease(LPVOID) {
  while (!g_release) Sleep(5);
  return 7;
}

TEST(Threads, TerminateMarksEndedWithTheGivenCode) {
  g_release = false;
  HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, nullptr, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  // TerminateThread must record 99 and signal the handle at once while the function is still
  // looping; g_release then lets the function itself return 7.
  EXPECT_TRUE(TerminateThread(thread, 99));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  g_release = true;
  // The 50 ms pause gives that late return time to happen, so an overwrite of 99 would be caught.
  Sleep(50);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 99u);  // the thread's own late return does not overwrite it
  CloseHandle(thread);
}

TEST(LastError, IsPerThread) {
  // Spun on, not waited for: a wait or a join may itself set the caller's last error.
  std::atomic<int> step{0};
  DWORD seen = 0;
  // In the handshake, the other thread stores 5 and announces step 1, and only then does this
  // thread store 1234. Step 2 lets the other thread read its value back, so both values surviving
  // shows the store is per thread.
  std::thread other([&] {
    SetLastError(5);
    step = 1;
    while (step.load() != 2) {
    }
    seen = GetLastError();
  });
  while (step.load() != 1) {
  }
  SetLastError(1234);
  DWORD mine = GetLastError();
  step = 2;
  other.join();
  EXPECT_EQ(seen, 5u);
  EXPECT_EQ(mine, 1234u);
}

TEST(Interlocked, ConcurrentBitChangesAreNotLost) {
  // setter ORs bits 0..7 in turn while clearer toggles bit 8. A lost update would leave a low bit
  // clear or bit 8 set, so the final word must be exactly 0xFF.
  volatile LONG word = 0;
  std::thread setter([&] {
    for (int round = 0; round < 20000; ++round) InterlockedOr(&word, 1 << (round % 8));
  });
  std::thread clearer([&] {
    for (int round = 0; round < 20000; ++round) {
      InterlockedOr(&word, 0x100);
      InterlockedAnd(&word, ~0x100);
    }
  });
  setter.join();
  clearer.join();
  EXPECT_EQ(word, 0xFF);
  // The exchange returns the old 0xFF. CompareExchange then stores 9 because the word equals the
  // comparand 3, and it returns 3.
  EXPECT_EQ(InterlockedExchange(&word, 3), 0xFF);
  EXPECT_EQ(InterlockedCompareExchange(&word, 9, 3), 3);
  EXPECT_EQ(word, 9);
}

TEST(CriticalSections, ExcludeOtherThreadsAndAreRecursive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  // Entered twice by this thread, so another thread's TryEnter must fail until both Leave calls
  // are made.
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  std::atomic<BOOL> otherGot{TRUE};
  std::thread other([&] { otherGot = TryEnterCriticalSection(&section); });
  other.join();
  EXPECT_FALSE(otherGot.load());
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread again([&] {
    otherGot = TryEnterCriticalSection(&section);
    // The thread leaves what it entered, so DeleteCriticalSection sees an unowned section.
    if (otherGot) LeaveCriticalSection(&section);
  });
  again.join();
  EXPECT_TRUE(otherGot.load());
  DeleteCriticalSection(&section);
}

#ifndef _WIN32
// The stand-in's clock seams.
TEST(Time, TickCountIsMonotonicAndWrapsAt32Bits) {
  DWORD first = GetTickCount();
  Sleep(20);
  DWORD second = GetTickCount();
  EXPECT_GE(second - first, 19u);
  // The offset puts the count a few ms below 0xFFFFFFFF, so the 30 ms sleep carries it past the
  // 32-bit wrap. Unsigned subtraction still yields the elapsed time: 0xFFFFFFFA to 0x18 is 30.
  Win32SetTickCountOffset(0xFFFFFFFFu - GetTickCount() - 5);
  DWORD beforeWrap = GetTickCount();
  Sleep(30);
  DWORD afterWrap = GetTickCount();
  // Cleared before the checks so later tests see the real count.
  Win32SetTickCountOffset(0);
  EXPECT_LT(afterWrap, beforeWrap);
  EXPECT_GE(static_cast<DWORD>(afterWrap - beforeWrap), 29u);
}

TEST(Time, LocalTimeCanBeFixed) {
  // Fields follow SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
  // milliseconds.
  SYSTEMTIME fixed{2014, 3, 4, 6, 9, 5, 7, 42};
  Win32SetLocalTimeOverride(&fixed);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2014);
  EXPECT_EQ(now.wMilliseconds, 42);
  // nullptr removes the override, so GetLocalTime reads the real clock again.
  Win32SetLocalTimeOverride(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

#endif  // _WIN32

// User plus kernel CPU time of the whole process in seconds. FILETIME counts 100 ns units, hence
// the division by 1e7, and rusage splits into seconds and microseconds, hence the 1e6.
double ProcessCpuSeconds() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto seconds = [](const FILETIME &time) {
    return ((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

TEST(Waits, IdleWaitersUseNoProcessor) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  double before = ProcessCpuSeconds();
  // One INFINITE wait plus this thread's 400 ms timed wait must together use under 0.1 s of CPU,
  // which a busy-polling wait would exceed.
  std::thread waiter([event] { WaitForSingleObject(event, INFINITE); });
  EXPECT_EQ(WaitForSingleObject(event, 400), WAIT_TIMEOUT);
  SetEvent(event);
  waiter.join();
  EXPECT_LT(ProcessCpuSeconds() - before, 0.1);
  CloseHandle(event);
}

}  // namespace
