// The window tree, texts across threads, styles, focus, timers and the bounded pump.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/window.h"

namespace {

// One record for each message TreeProc receives.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// Guards both vectors, because the window procedure and the observer can run on another thread, as
// the owner-thread test shows.
std::mutex g_lock;
std::vector<Seen> g_seen;
// Pairs of a window and a change kind, as reported through Win32SetWindowObserver.
std::vector<std::pair<HWND, int>> g_changes;

LRESULT CALLBACK TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_seen.push_back({window, message, wParam});
  }
  // WM_USER answers with the id of the thread that runs the procedure, so a test can tell where a
  // sent message was handled.
  if (message == WM_USER) return static_cast<LRESULT>(GetCurrentThreadId());
  return DefWindowProcA(window, message, wParam, lParam);
}

void Observe(HWND window, int change) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_changes.emplace_back(window, change);
}

// Returns the records for one message and clears all records, the others too. TakeSeen(0) is used
// only to clear them.
std::vector<Seen> TakeSeen(UINT message) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<Seen> matching;
  for (const Seen &seen : g_seen) {
    if (seen.message == message) matching.push_back(seen);
  }
  g_seen.clear();
  return matching;
}

class WindowTree : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TreeProc;
    windowClass.lpszClassName = "TreeClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    // Installed for each test and removed in TearDown, so no callback outlives the fixture.
    Win32SetWindowObserver(Observe);
  }
  void TearDown() override { Win32SetWindowObserver(nullptr); }

  HWND Dialog() {
    // A top-level popup without WS_VISIBLE, so it starts hidden; the show test relies on this.
    return CreateWindowExA(0, "TreeClass", "Dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 10, 20, 300,
                           100, nullptr, nullptr, nullptr, nullptr);
  }
  HWND Control(HWND parent, int id, const char *text = "") {
    // Visible children at (1,2) with a 30 by 40 size; the reordering test checks that size.
    return CreateWindowExA(0, "TreeClass", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 1, 2, 30, 40, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
};

TEST_F(WindowTree, ChildrenKeepCreationOrderIdsAndParentUntilReordered) {
  HWND dialog = Dialog();
  HWND first = Control(dialog, 1002);
  HWND second = Control(dialog, 1004);
  // Id -1 does not name the control uniquely, but the sibling walk still reaches it.
  HWND third = Control(dialog, -1);
  ASSERT_NE(third, nullptr);

  EXPECT_EQ(GetDlgItem(dialog, 1004), second);
  EXPECT_EQ(GetDlgItem(dialog, 9999), nullptr);
  EXPECT_EQ(GetDlgCtrlID(first), 1002);
  EXPECT_EQ(GetDlgCtrlID(dialog), 0);  // a top-level window has no control id
  EXPECT_EQ(GetParent(third), dialog);
  EXPECT_TRUE(IsChild(dialog, second));
  EXPECT_FALSE(IsChild(second, dialog));
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);

  // HWND_TOP moves the third child to the front, giving the order third, first, second.
  ASSERT_TRUE(SetWindowPos(third, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetWindow(dialog, GW_CHILD), third);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), first);
  RECT rect{};
  ASSERT_TRUE(GetClientRect(third, &rect));
  EXPECT_EQ(rect.right, 30);  // SWP_NOSIZE kept the size
  EXPECT_EQ(rect.bottom, 40);
}

TEST_F(WindowTree, DestroyingTheParentDestroysChildrenInWin32Order) {
  HWND dialog = Dialog();
  HWND child = Control(dialog, 1);
  HWND grandChild = Control(child, 2);
  // Clears earlier records, so only messages from this destruction are counted.
  TakeSeen(0);
  ASSERT_TRUE(DestroyWindow(dialog));

  std::vector<HWND> destroyOrder, ncDestroyOrder;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const Seen &seen : g_seen) {
      if (seen.message == WM_DESTROY) destroyOrder.push_back(seen.window);
      if (seen.message == WM_NCDESTROY) ncDestroyOrder.push_back(seen.window);
    }
  }
  // WM_DESTROY reaches the parent before its descendants, and WM_NCDESTROY reaches the descendants
  // first.
  EXPECT_EQ(destroyOrder, (std::vector<HWND>{dialog, child, grandChild}));
  EXPECT_EQ(ncDestroyOrder, (std::vector<HWND>{grandChild, child, dialog}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandChild));
  // A destroyed window reports a text length of 0.
  EXPECT_EQ(GetWindowTextLengthA(child), 0);
}

TEST_F(WindowTree, TextsFromAnotherThreadAreHandledByTheOwner) {
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> ownerThread{0};
  // The window belongs to this thread, and the loop here serves the messages sent from the test's
  // thread.
  std::thread owner([&] {
    ownerThread = GetCurrentThreadId();
    window = Dialog();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  });
  while (window.load() == nullptr) std::this_thread::yield();

  // The text has 26 characters. Setting it from a thread that does not own the window goes through
  // a sent WM_SETTEXT.
  ASSERT_TRUE(SetWindowTextA(window, "Looking for VUDire Keys..."));
  char buffer[64];
  EXPECT_EQ(GetWindowTextA(window, buffer, sizeof(buffer)), 26);
  EXPECT_STREQ(buffer, "Looking for VUDire Keys...");
  EXPECT_EQ(GetWindowTextA(window, buffer, 8), 7);  // cut, and always terminated
  EXPECT_STREQ(buffer, "Looking");
  EXPECT_EQ(GetWindowTextLengthA(window), 26);
  // Exactly one WM_SETTEXT arrived; the reads that followed did not add another.
  auto sets = TakeSeen(WM_SETTEXT);
  ASSERT_EQ(sets.size(), 1u);
  // The sent WM_USER returns the owner's thread id, so the call was handled on the owner thread.
  EXPECT_EQ(static_cast<DWORD>(SendMessageA(window, WM_USER, 0, 0)), ownerThread.load());

  // Enabling from here also runs on the owner, which hears WM_ENABLE there.
  EXPECT_FALSE(EnableWindow(window, FALSE));
  // EnableWindow returned FALSE because the window was enabled before; now it is disabled.
  EXPECT_FALSE(IsWindowEnabled(window));

  // WM_QUIT makes GetMessageA return 0, which ends the owner's loop and lets join return.
  PostThreadMessageA(ownerThread, WM_QUIT, 0, 0);
  PostMessageA(window, WM_CLOSE, 0, 0);
  owner.join();
}

TEST_F(WindowTree, EnableAndShowReportPreviousStateAndNotifyOnlyOnChange) {
  HWND dialog = Dialog();
  HWND button = Control(dialog, 1004, "Start &Update");
  TakeSeen(0);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Earlier changes are dropped, so the count at the end covers only this test's six changes.
    g_changes.clear();
  }
  EXPECT_FALSE(EnableWindow(button, FALSE));  // was enabled
  EXPECT_TRUE(EnableWindow(button, FALSE));   // was disabled already: no second WM_ENABLE
  EXPECT_EQ(TakeSeen(WM_ENABLE).size(), 1u);
  // The disabled state is kept as the WS_DISABLED style bit.
  EXPECT_TRUE(GetWindowLongA(button, GWL_STYLE) & WS_DISABLED);
  EXPECT_TRUE(EnableWindow(button, TRUE));
  EXPECT_TRUE(IsWindowEnabled(button));

  EXPECT_TRUE(ShowWindow(button, SW_HIDE));  // was visible
  EXPECT_FALSE(IsWindowVisible(button));
  // The dialog was hidden, so FALSE. The button stays invisible, because IsWindowVisible also
  // needs the window itself shown.
  EXPECT_FALSE(ShowWindow(dialog, SW_SHOW));
  EXPECT_FALSE(IsWindowVisible(button));  // hidden itself
  ShowWindow(dialog, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(dialog));
  // Minimising sends a single WM_SIZE, with SIZE_MINIMIZED in wParam.
  auto sizes = TakeSeen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  ShowWindow(dialog, SW_RESTORE);
  EXPECT_FALSE(IsIconic(dialog));
  std::lock_guard<std::mutex> guard(g_lock);
  int styleChanges = 0;
  for (auto &change : g_changes) styleChanges += change.second == WIN32_CHANGED_STYLE;
  EXPECT_EQ(styleChanges, 6);  // disable, enable, hide, show, minimise, restore
}

TEST_F(WindowTree, FocusMovesWithKillAndSetFocusAndFallsAwayWithTheWindow) {
  HWND dialog = Dialog();
  HWND first = Control(dialog, 1);
  HWND second = Control(dialog, 2);
  // SetFocus returns the window that had the focus before; at first there is none.
  EXPECT_EQ(SetFocus(first), nullptr);
  EXPECT_EQ(SetFocus(second), first);
  EXPECT_EQ(GetFocus(), second);
  // Giving a child the focus activates its top-level window.
  EXPECT_EQ(GetActiveWindow(), dialog);
  auto kills = TakeSeen(WM_KILLFOCUS);
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].window, first);
  EnableWindow(second, FALSE);  // a disabled window cannot keep the focus
  EXPECT_EQ(GetFocus(), nullptr);
  SetFocus(first);
  DestroyWindow(dialog);
  // Destroying the dialog also takes the focus from its child.
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTree, TimersComeAfterPostedMessagesAndCoalesce) {
  HWND dialog = Dialog();
  EXPECT_EQ(Win32NextTimerDue(), INFINITE);
  ASSERT_EQ(SetTimer(dialog, 1, 20, nullptr), 1u);
  // The first due time is at most the 20 ms period.
  EXPECT_LE(Win32NextTimerDue(), 20u);
  Sleep(100);  // several periods pass
  PostMessageA(dialog, WM_USER + 5, 0, 0);
  MSG message;
  // The posted message comes first, although the timer was due long before: WM_TIMER is produced
  // only when no posted message waits.
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 5);
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_TIMER);
  EXPECT_EQ(message.wParam, 1u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));  // one WM_TIMER for all periods

  // GetMessageA waits for the next period instead of returning nothing.
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_TIMER);
  ASSERT_TRUE(KillTimer(dialog, 1));
  // The second KillTimer fails because the timer is gone.
  EXPECT_FALSE(KillTimer(dialog, 1));
  EXPECT_EQ(Win32NextTimerDue(), INFINITE);
  Sleep(40);
  // After the kill, 40 ms bring no timer message.
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTree, DestroyedWindowsLoseTheirTimers) {
  HWND dialog = Dialog();
  SetTimer(dialog, 7, 10, nullptr);
  DestroyWindow(dialog);
  // Destroying the window removes its timers, so nothing is due.
  EXPECT_EQ(Win32NextTimerDue(), INFINITE);
}

// TRUE consumes a message without dispatching it, here each odd wParam.
BOOL ConsumeOdd(MSG *message, void *) { return (message->wParam & 1) ? TRUE : FALSE; }

TEST_F(WindowTree, BoundedPumpHandlesAtMostItsLimitAndOffersEachToTheFilter) {
  HWND dialog = Dialog();
  TakeSeen(0);
  for (WPARAM i = 0; i < 10; ++i) PostMessageA(dialog, WM_USER + 9, i, 0);
  BOOL quit = FALSE;
  EXPECT_TRUE(Win32PumpSome(4, ConsumeOdd, nullptr, &quit, nullptr));  // more wait
  EXPECT_EQ(TakeSeen(WM_USER + 9).size(), 2u);                         // 0 and 2; 1 and 3 consumed
  // The remaining 4 to 9 fit the limit: 4, 6 and 8 are dispatched, 5, 7 and 9 consumed, and FALSE
  // says nothing is left.
  EXPECT_FALSE(Win32PumpSome(100, ConsumeOdd, nullptr, &quit, nullptr));
  EXPECT_EQ(TakeSeen(WM_USER + 9).size(), 3u);
  EXPECT_FALSE(quit);
  PostQuitMessage(3);
  int code = 0;
  // The quit message ends the pump and reports through the out pointers; with no filter, every
  // message is dispatched.
  EXPECT_FALSE(Win32PumpSome(100, nullptr, nullptr, &quit, &code));
  EXPECT_TRUE(quit);
  EXPECT_EQ(code, 3);
}

}  // namespace
