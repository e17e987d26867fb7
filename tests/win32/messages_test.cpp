/*
 * Tests window messaging across threads: class registration, posted and sent messages, quit order,
 * timers, message-only windows and per-window user data. RecordingProc finds a Recorder through
 * GWLP_USERDATA. It logs each message with its thread, posts a quit on WM_DESTROY, or, for kAsk,
 * sends kPingBack to a peer window, nesting one send inside another. The Messages fixture
 * registers the class, StartWindowThread runs a window and its GetMessageA loop on m_loop until
 * WM_QUIT, and TearDown joins that thread before unregistering.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/kernel.h"
#include "win32/window.h"
#ifndef _WIN32
#include "win32/hooks.h"
#endif

namespace {

// Private ids above WM_USER: kRecord is logged, kAsk triggers a nested send to the peer, and
// kPingBack is answered directly.
constexpr UINT kRecord = WM_USER + 1;
constexpr UINT kAsk = WM_USER + 2;
constexpr UINT kPingBack = WM_USER + 3;

// Shared between the test and the window's thread. lock guards seen and threads, which the default
// branch fills together, so entry i of each belongs to the same message.
struct Recorder {
  std::mutex lock;
  std::vector<std::pair<UINT, LPARAM>> seen;
  std::vector<DWORD> threads;
  // The window that kAsk sends kPingBack to.
  HWND peer = nullptr;
  bool destroyed = false;
};

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto *recorder = reinterpret_cast<Recorder *>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Before GWLP_USERDATA is set, as during CreateWindowExA, or after it is cleared to 0, messages
  // go to DefWindowProcA.
  if (recorder == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      recorder->destroyed = true;
      // The 5 reaches the loop thread as WM_QUIT's wParam, which StartWindowThread stores in
      // m_quitCode.
      PostQuitMessage(5);
      return 0;
    case kAsk:  // answers after asking the sender's window something in turn
      // The peer answers kPingBack with 4 * 10 = 40, and adding 1 gives the 41 the deadlock test
      // expects.
      return SendMessageA(recorder->peer, kPingBack, 0, lParam) + 1;
    case kPingBack: return lParam * 10;
    default: {
      std::lock_guard<std::mutex> guard(recorder->lock);
      recorder->seen.emplace_back(message, lParam);
      recorder->threads.push_back(GetCurrentThreadId());
      // The added 1000 marks the reply as coming from this branch: lParam 7 returns 1007.
      return lParam + 1000;
    }
  }
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.lpszClassName = "RecordingClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
  }

  // Creates a window on a new thread that runs a message loop until WM_QUIT.
  HWND StartWindowThread(Recorder *recorder) {
    std::atomic<HWND> created{nullptr};
    // created is a local captured by reference. The caller spins until it is non-null, and the
    // lambda does not touch it after storing the window.
    m_loop = std::thread([this, recorder, &created] {
      HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                    nullptr, nullptr);
      // Set before the handle is published, so no message from the test reaches the window without
      // its Recorder.
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(recorder));
      m_loopThreadId = GetCurrentThreadId();
      created = window;
      MSG message;
      while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
      // GetMessageA returned 0 for WM_QUIT, whose wParam carries the PostQuitMessage code.
      m_quitCode = static_cast<int>(message.wParam);
    });
    while (created.load() == nullptr) Sleep(1);
    return created.load();
  }

  void TearDown() override {
    // Joins the loop of tests that sent WM_DESTROY without joining, before the class is
    // unregistered.
    if (m_loop.joinable()) m_loop.join();
    UnregisterClassA("RecordingClass", nullptr);
  }

  std::thread m_loop;
  std::atomic<DWORD> m_loopThreadId{0};
  std::atomic<int> m_quitCode{-1};
};

TEST_F(Messages, SecondRegistrationOfAClassFails) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = "RecordingClass";
  // SetUp already registered RecordingClass, so this second registration fails with
  // ERROR_CLASS_ALREADY_EXISTS.
  EXPECT_EQ(RegisterClassExA(&windowClass), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(Messages, PostedMessagesArriveInOrderOnTheOwningThread) {
  Recorder recorder;
  HWND window = StartWindowThread(&recorder);
  // All 500 posts come from another thread, and they must arrive in posting order and be handled
  // on the loop thread.
  std::thread posterA([window] {
    for (LPARAM i = 0; i < 500; ++i) PostMessageA(window, kRecord, 0, i);
  });
  posterA.join();
  // The send makes the procedure post quit code 5 after the 500 posts already queued. Joining then
  // ensures all were handled before seen is read.
  SendMessageA(window, WM_DESTROY, 0, 0);
  m_loop.join();
  ASSERT_EQ(recorder.seen.size(), 500u);
  for (LPARAM i = 0; i < 500; ++i) EXPECT_EQ(recorder.seen[i].second, i);
  for (DWORD id : recorder.threads) EXPECT_EQ(id, m_loopThreadId.load());
  EXPECT_EQ(m_quitCode.load(), 5);
}

TEST_F(Messages, SendBlocksUntilHandledAndGivesTheResult) {
  Recorder recorder;
  HWND window = StartWindowThread(&recorder);
  // The send blocks until the loop thread ran the procedure, so seen is read here without the
  // lock.
  EXPECT_EQ(SendMessageA(window, kRecord, 0, 7), 1007);
  EXPECT_EQ(recorder.seen.size(), 1u);  // handled before SendMessageA returned
  EXPECT_EQ(recorder.threads.at(0), m_loopThreadId.load());
  SendMessageA(window, WM_DESTROY, 0, 0);
}

TEST_F(Messages, SendToOwnWindowCallsTheProcedureDirectly) {
  Recorder recorder;
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  // On the window's own thread the procedure runs inside SendMessageA, with no loop involved.
  EXPECT_EQ(SendMessageA(window, kRecord, 0, 1), 1001);
  EXPECT_EQ(recorder.threads.at(0), GetCurrentThreadId());
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(recorder.destroyed);
  EXPECT_FALSE(IsWindow(window));
  // The destroyed window refuses posts. The quit that WM_DESTROY posted stays on this thread's
  // queue, so GetMessageA returns FALSE.
  EXPECT_FALSE(PostMessageA(window, kRecord, 0, 0));
  MSG quit;
  EXPECT_EQ(GetMessageA(&quit, nullptr, 0, 0), FALSE);  // the procedure posted the quit
}

TEST_F(Messages, ThreadsSendingToEachOtherDoNotDeadlock) {
  Recorder mine;
  HWND myWindow = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                  nullptr, nullptr);
  SetWindowLongPtrA(myWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&mine));
  Recorder theirs;
  theirs.peer = myWindow;
  HWND theirWindow = StartWindowThread(&theirs);
  // While this thread waits in SendMessageA, the other thread sends kPingBack back to myWindow.
  // That nested send has to be run by this waiting thread, or both threads would block.
  EXPECT_EQ(SendMessageA(theirWindow, kAsk, 0, 4), 41);
  SendMessageA(theirWindow, WM_DESTROY, 0, 0);
  DestroyWindow(myWindow);
}

TEST_F(Messages, PostToMissingWindowFailsSoTheCallerCanFreeItsBlock) {
  // No window has this handle, so the post fails and a caller that allocated a block for lParam
  // knows to free it; the send returns 0.
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t{0x7777}), kRecord, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessageA(reinterpret_cast<HWND>(uintptr_t{0x7777}), kRecord, 0, 0), 0);
}

TEST_F(Messages, QuitIsTakenOnlyAfterPostedMessages) {
  Recorder recorder;
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  // Posted order is 1, quit, 2, yet both kRecord messages are handled before GetMessageA returns
  // 0. So handled is 2, and message holds WM_QUIT with code 3.
  PostMessageA(window, kRecord, 0, 1);
  PostQuitMessage(3);
  PostMessageA(window, kRecord, 0, 2);
  MSG message;
  int handled = 0;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    DispatchMessageA(&message);
    ++handled;
  }
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
  DestroyWindow(window);
}

#ifndef _WIN32
// The stand-in's seam for a foreign message loop (the Qt host's).
struct WakeCount {
  // Atomic because the post that triggers the hook comes from another thread.
  std::atomic<int> calls{0};
};
void CountWake(void *context) { static_cast<WakeCount *>(context)->calls++; }

TEST_F(Messages, AnExternalLoopIsWokenAndDrainsTheQueue) {
  Recorder recorder;
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  WakeCount wakes;
  // With the hook set, a post from another thread calls CountWake, but nothing is dispatched until
  // Win32PumpMessages runs; the pump returns true while no quit is seen.
  Win32SetQueueWakeHook(CountWake, &wakes);
  std::thread poster([window] { PostMessageA(window, kRecord, 0, 9); });
  poster.join();
  EXPECT_GE(wakes.calls.load(), 1);
  EXPECT_TRUE(recorder.seen.empty());
  int quitCode = 0;
  EXPECT_TRUE(Win32PumpMessages(&quitCode));
  ASSERT_EQ(recorder.seen.size(), 1u);
  PostQuitMessage(8);
  // Once a quit is queued the pump returns false and stores 8. The hook is then cleared so later
  // posts run without it.
  EXPECT_FALSE(Win32PumpMessages(&quitCode));
  EXPECT_EQ(quitCode, 8);
  Win32SetQueueWakeHook(nullptr, nullptr);
  DestroyWindow(window);
}

#endif  // _WIN32

// Loops until GetMessageA returns 0 or fails, then ends with 0; the test terminates it first.
DWORD WINAPI LoopThenEnd(LPVOID) {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

TEST_F(Messages, TerminatingALoopingThreadMakesItLeaveItsLoop) {
  HANDLE thread = CreateThread(nullptr, 0, LoopThenEnd, nullptr, 0, nullptr);
  Sleep(30);  // let it block in GetMessageA
  // Termination must end the thread while it is blocked in GetMessageA, recording 1, the code
  // passed to TerminateThread, rather than 0 from LoopThenEnd.
  TerminateThread(thread, 1);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 1u);
  CloseHandle(thread);
}

TEST_F(Messages, AMessageOnlyWindowTakesMessagesAndIsNeverShown) {
  // WS_VISIBLE is asked for, yet an HWND_MESSAGE parent keeps the window hidden while it still
  // receives sent messages.
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1, 1, HWND_MESSAGE,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  Recorder recorder;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(SendMessageA(window, kRecord, 0, 7), 1007);
  // Cleared so WM_DESTROY goes to DefWindowProcA, posting no quit and leaving the stack Recorder
  // untouched.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

TEST_F(Messages, TimerMessagesComeUntilTheTimerIsKilled) {
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  // Timer 7 fires every 10 ms. PeekMessageA polls, so the loop can give up after 2000 ms instead
  // of blocking, and only WM_TIMER counts toward the three.
  ASSERT_NE(SetTimer(window, 7, 10, nullptr), 0u);
  MSG message;
  int timers = 0;
  DWORD start = GetTickCount();
  while (timers < 3 && GetTickCount() - start < 2000) {
    if (!PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
      Sleep(1);
      continue;
    }
    if (message.message == WM_TIMER) {
      EXPECT_EQ(message.hwnd, window);
      EXPECT_EQ(message.wParam, 7u);
      ++timers;
    }
  }
  EXPECT_EQ(timers, 3);
  EXPECT_TRUE(KillTimer(window, 7));
  // One already queued may still be taken; none comes after it.
  PeekMessageA(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE);
  Sleep(50);
  // After 50 ms, five timer periods, no further WM_TIMER may come. A second KillTimer fails
  // because the timer is gone.
  EXPECT_FALSE(PeekMessageA(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(KillTimer(window, 7));
  DestroyWindow(window);
}

TEST_F(Messages, UserDataIsPointerSizedAndPerWindow) {
  HWND window = CreateWindowExA(0, "RecordingClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                nullptr, nullptr);
  auto big = static_cast<LONG_PTR>(0x7FFF12345678LL);
  // Returns the previous value, 0 for a fresh window.
  EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, big), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), big);
  // The 32-bit calls see and set only the low half, sign-extended: a pointer does not survive them.
  EXPECT_EQ(GetWindowLongA(window, GWLP_USERDATA), static_cast<LONG>(0x12345678));
  // Returns the old low half 0x12345678 and stores 0x87654321 as a negative LONG, which
  // GetWindowLongPtrA then reads sign-extended.
  EXPECT_EQ(SetWindowLongA(window, GWLP_USERDATA, static_cast<LONG>(0x87654321u)), static_cast<LONG>(0x12345678));
  EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), static_cast<LONG_PTR>(static_cast<LONG>(0x87654321u)));
  // ShowWindow returns whether the window was visible before, FALSE here.
  EXPECT_FALSE(ShowWindow(window, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window));
  // Reset to 0 because the stored value is no Recorder, and RecordingProc would otherwise use it
  // on WM_DESTROY.
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

}  // namespace
