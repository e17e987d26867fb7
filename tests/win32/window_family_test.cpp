// The window tree and window texts as Win32 states them, on windows that need no display (so
// the same tests run against the real API under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "win32/kernel.h"
#include "win32/window.h"

namespace {

// Every message goes to default handling; the tests only need windows that exist.
LRESULT CALLBACK FamilyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = FamilyProc;
    windowClass.lpszClassName = "FamilyClass";
    // The result is not checked; the class may already exist from an earlier test's SetUp.
    RegisterClassExA(&windowClass);
    // HWND_MESSAGE as the parent makes a message-only window, which needs no display.
    m_parent = CreateWindowExA(0, "FamilyClass", "Parent", 0, 0, 0, 100, 100, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(m_parent, nullptr);
  }
  void TearDown() override {
    // Skipped when a test has already destroyed the parent and cleared the handle.
    if (m_parent != nullptr) DestroyWindow(m_parent);
  }
  HWND Child(int id, const char *text = "") {
    // A child's id travels in the menu parameter, as in Win32; GetDlgItem and GetDlgCtrlID read it
    // back.
    return CreateWindowExA(0, "FamilyClass", text, WS_CHILD, 0, 0, 10, 10, m_parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  HWND m_parent = nullptr;
};

TEST_F(WindowFamily, ChildrenKeepCreationOrderIdsAndParent) {
  HWND first = Child(1002);
  HWND second = Child(1004);
  HWND third = Child(1006);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(GetDlgItem(m_parent, 1004), second);
  EXPECT_EQ(GetDlgItem(m_parent, 9999), nullptr);
  EXPECT_EQ(GetDlgCtrlID(first), 1002);
  EXPECT_EQ(GetParent(third), m_parent);
  EXPECT_TRUE(IsChild(m_parent, second));
  EXPECT_FALSE(IsChild(second, m_parent));
  // GW_CHILD gives the first child in creation order, and GW_HWNDNEXT and GW_HWNDPREV walk its
  // siblings.
  EXPECT_EQ(GetWindow(m_parent, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
}

TEST_F(WindowFamily, DestroyingTheParentDestroysItsChildren) {
  HWND child = Child(1);
  ASSERT_TRUE(IsWindow(child));
  EXPECT_TRUE(DestroyWindow(m_parent));
  // Cleared so TearDown does not destroy the parent a second time.
  m_parent = nullptr;
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowFamily, TextsAreReadAndWrittenFromAnyThread) {
  HWND child = Child(1, "first");
  char text[64] = {};
  EXPECT_EQ(GetWindowTextA(child, text, sizeof text), 5);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(GetWindowTextLengthA(child), 5);
  // A short buffer gets the cut text, terminated.
  char small[4] = {};
  // The 4-byte buffer takes 3 characters and the terminator, and 3 is returned.
  EXPECT_EQ(GetWindowTextA(child, small, sizeof small), 3);
  EXPECT_STREQ(small, "fir");
  // Another thread's call is served by this thread's window procedure: it waits while this thread
  // takes sent messages.
  std::atomic<bool> done{false};
  std::string seen;
  // These calls target a window owned by the main thread, so each one blocks until the main thread
  // handles the sent message.
  std::thread other([&] {
    SetWindowTextA(child, "second, from another thread");
    char buffer[64] = {};
    GetWindowTextA(child, buffer, sizeof buffer);
    seen = buffer;
    done = true;
  });
  MSG message;
  DWORD start = GetTickCount();
  // PeekMessageA also delivers pending sent messages, which unblocks the other thread. The loop
  // stops when that thread is done or after 5000 ms, and the unsigned subtraction survives a tick
  // wrap.
  while (!done && GetTickCount() - start < 5000) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Sleep(1);
  }
  other.join();
  EXPECT_EQ(seen, "second, from another thread");
  // 27 is the length of "second, from another thread".
  EXPECT_EQ(GetWindowTextA(child, text, sizeof text), 27);
  // Id 1 is the child made above, so its text can be set and read by id.
  EXPECT_TRUE(SetDlgItemTextA(m_parent, 1, "by id"));
  EXPECT_EQ(GetDlgItemTextA(m_parent, 1, text, sizeof text), 5u);
  EXPECT_STREQ(text, "by id");
}

}  // namespace
