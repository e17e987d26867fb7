/*
 * Tests the menu layer. Items appended to a menu are found by position or by command id, their
 * text, state and enable flags are read back, and bad handles are rejected. The MenuSystem fixture
 * creates a dialog-like window for the system-menu tests, which check that GetSystemMenu hands out
 * a per-window copy. That copy's standard items are grayed from the window's current style and
 * minimised state, while the program's own additions persist. ItemText wraps GetMenuStringA and
 * turns any failure into an empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/kernel.h"
#include "win32/menu.h"
#include "win32/menu_internal.h"
#include "win32/window.h"

namespace {

std::string ItemText(HMENU menu, UINT item, UINT flag) {
  char buffer[64] = "unchanged";
  int length = GetMenuStringA(menu, item, buffer, sizeof(buffer), flag);
  // Only the returned length is copied, so on a failure return of 0 or less the buffer's
  // "unchanged" fill is never read as text.
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(MenuItems, AppendedItemsAreFoundByPositionAndByCommand) {
  HMENU menu = CreatePopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 101, "&Open"));
  // A separator keeps neither id nor text. By position its id reads 0xFFFFFFFF, and by-command
  // lookups skip it, so 555 later resolves to the string item.
  ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 555, "ignored"));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 102, "Save &as..."));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 555, "Same id as the separator"));

  EXPECT_EQ(GetMenuItemCount(menu), 4);
  const UINT ids[] = {101, 0xFFFFFFFFu, 102, 555};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetMenuItemID(menu, i), ids[i]) << i;
  // Positions 4 and -1 are out of range and also give 0xFFFFFFFF.
  EXPECT_EQ(GetMenuItemID(menu, 4), 0xFFFFFFFFu);
  EXPECT_EQ(GetMenuItemID(menu, -1), 0xFFFFFFFFu);

  EXPECT_EQ(ItemText(menu, 102, MF_BYCOMMAND), "Save &as...");
  EXPECT_EQ(ItemText(menu, 0, MF_BYPOSITION), "&Open");
  EXPECT_EQ(ItemText(menu, 555, MF_BYCOMMAND), "Same id as the separator");  // never the separator
  EXPECT_EQ(ItemText(menu, 1, MF_BYPOSITION), "");
  EXPECT_EQ(ItemText(menu, 999, MF_BYCOMMAND), "");

  // The text is cut to fit with its NUL; a null buffer asks for the length.
  char small[5];
  // A 5-byte buffer fits 4 characters and the NUL, so "Save &as..." becomes "Save" and the call
  // returns 4, not the full length 11.
  EXPECT_EQ(GetMenuStringA(menu, 102, small, sizeof(small), MF_BYCOMMAND), 4);
  EXPECT_STREQ(small, "Save");
  EXPECT_EQ(GetMenuStringA(menu, 102, nullptr, 0, MF_BYCOMMAND), 11);

  // The state holds only flag bits: MF_SEPARATOR, MF_GRAYED, 0 for a plain item, and 0xFFFFFFFF
  // for a missing position.
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(menu, 102, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu, 101, MF_BYCOMMAND), 0u);
  EXPECT_EQ(GetMenuState(menu, 7, MF_BYPOSITION), 0xFFFFFFFFu);

  SetLastError(0);
  // A string item with null text is refused with ERROR_INVALID_PARAMETER and adds nothing, so the
  // count stays 4.
  EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 103, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST(MenuItems, EnableMenuItemReturnsThePreviousState) {
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 10, "A");
  AppendMenuA(menu, MF_STRING | MF_DISABLED, 11, "B");

  // Each call returns the item's flags from before the change: item 11 went in as MF_DISABLED, so
  // enabling it returns that and leaves state 0. A missing command or position returns -1.
  EXPECT_EQ(EnableMenuItem(menu, 10, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(GetMenuState(menu, 10, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 10, MF_BYCOMMAND), 0u);
  EXPECT_EQ(EnableMenuItem(menu, 11, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_DISABLED));
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), 0u);
  EXPECT_EQ(EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(EnableMenuItem(menu, 2, MF_BYPOSITION | MF_GRAYED), -1);
  DestroyMenu(menu);
}

TEST(MenuItems, BadHandlesFailWithoutTouchingAnything) {
  HMENU destroyed = CreateMenu();
  AppendMenuA(destroyed, MF_STRING, 1, "x");
  ASSERT_TRUE(DestroyMenu(destroyed));
  // A null handle, a destroyed menu and a made-up value must fail alike. Every call returns its
  // failure value, and DestroyMenu sets ERROR_INVALID_MENU_HANDLE.
  for (HMENU menu : {static_cast<HMENU>(nullptr), destroyed, reinterpret_cast<HMENU>(uintptr_t{0xFEEEFEEE})}) {
    SetLastError(0);
    EXPECT_FALSE(DestroyMenu(menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(AppendMenuA(menu, MF_STRING, 1, "x"));
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ItemText(menu, 1, MF_BYCOMMAND), "");
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(EnableMenuItem(menu, 1, MF_GRAYED), -1);
  }
}

// Defers every message to DefWindowProcA; the system-menu tests need only a live window with the
// right styles.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// A dialog-like window: caption, system menu and a minimise box only.
class MenuSystem : public ::testing::Test {
 protected:
  // A second registration of the same class fails, so TearDown must unregister it before the next
  // test's SetUp.
  void SetUp() override {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = "MenuSystemClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    m_window = CreateWindowExA(0, "MenuSystemClass", "Updater", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0,
                               0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  void TearDown() override {
    if (IsWindow(m_window)) DestroyWindow(m_window);
    UnregisterClassA("MenuSystemClass", nullptr);
  }

  // Looks at the MF_GRAYED bit alone, ignoring any other flag in the state.
  bool Grayed(HMENU menu, UINT command) { return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_GRAYED) != 0; }

  HWND m_window = nullptr;
};

TEST_F(MenuSystem, IsTheStandardMenuGrayedByTheWindowsStyles) {
  // FALSE asks for this window's own copy, built on first request with five commands, a separator
  // and Close.
  HMENU menu = GetSystemMenu(m_window, FALSE);
  ASSERT_NE(menu, nullptr);
  struct Item {
    UINT id;
    const char *text;
    UINT state;
  } expected[] = {
      {SC_RESTORE, "&Restore", MF_GRAYED},  // not minimised
      {SC_MOVE, "&Move", 0},
      {SC_SIZE, "&Size", MF_GRAYED},  // no sizing frame
      {SC_MINIMIZE, "Mi&nimize", 0},
      {SC_MAXIMIZE, "Ma&ximize", MF_GRAYED},  // no maximise box
      {0xFFFFFFFFu, "", MF_SEPARATOR},
      {SC_CLOSE, "&Close\tAlt+F4", 0},
  };
  ASSERT_EQ(GetMenuItemCount(menu), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(GetMenuItemID(menu, i), expected[i].id) << i;
    EXPECT_EQ(ItemText(menu, static_cast<UINT>(i), MF_BYPOSITION), expected[i].text) << i;
    EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION), expected[i].state) << i;
  }
}

TEST_F(MenuSystem, FollowsMinimiseAndStyleChangesAndKeepsWhatTheProgramDid) {
  HMENU menu = GetSystemMenu(m_window, FALSE);
  // The program's separator and About item, and its graying of Close, must survive the
  // style-driven graying below.
  ASSERT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 0x10, "&About..."));
  EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  // Minimising flips the graying, and the same handle comes back, so the copy is updated in place
  // rather than replaced.
  ShowWindow(m_window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(m_window));
  EXPECT_EQ(GetSystemMenu(m_window, FALSE), menu);
  EXPECT_FALSE(Grayed(menu, SC_RESTORE));
  EXPECT_TRUE(Grayed(menu, SC_MINIMIZE));
  EXPECT_TRUE(Grayed(menu, SC_SIZE));

  ShowWindow(m_window, SW_RESTORE);
  // After restoring, adding a sizing frame and a maximise box must enable Size and Maximize, with
  // Restore grayed again.
  SetWindowLongA(m_window, GWL_STYLE, GetWindowLongA(m_window, GWL_STYLE) | WS_THICKFRAME | WS_MAXIMIZEBOX);
  EXPECT_EQ(GetSystemMenu(m_window, FALSE), menu);
  EXPECT_TRUE(Grayed(menu, SC_RESTORE));
  EXPECT_FALSE(Grayed(menu, SC_MINIMIZE));
  EXPECT_FALSE(Grayed(menu, SC_SIZE));
  EXPECT_FALSE(Grayed(menu, SC_MAXIMIZE));

  // Seven standard items plus the two appended make 9. Close stays grayed because the program
  // grayed it, not the style.
  EXPECT_EQ(GetMenuItemCount(menu), 9);
  EXPECT_EQ(ItemText(menu, 0x10, MF_BYCOMMAND), "&About...");
  EXPECT_TRUE(Grayed(menu, SC_CLOSE));
}

TEST_F(MenuSystem, EachWindowHasItsOwnCopyUntilRevertedOrForgotten) {
  HMENU menu = GetSystemMenu(m_window, FALSE);
  AppendMenuA(menu, MF_STRING, 0x10, "&About...");
  HWND other = CreateWindowExA(0, "MenuSystemClass", "", WS_POPUP | WS_SYSMENU, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  HMENU otherMenu = GetSystemMenu(other, FALSE);
  // The other window gets a distinct handle holding only the seven standard items, without this
  // window's About item.
  EXPECT_NE(otherMenu, menu);
  EXPECT_EQ(GetMenuItemCount(otherMenu), 7);

  // TRUE destroys this window's copy and returns null. The old handle then counts -1, and the next
  // request builds a fresh seven-item menu.
  EXPECT_EQ(GetSystemMenu(m_window, TRUE), nullptr);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  HMENU fresh = GetSystemMenu(m_window, FALSE);
  EXPECT_NE(fresh, menu);
  EXPECT_EQ(GetMenuItemCount(fresh), 7);

  // A copy the program destroyed is made again rather than handed out dead.
  ASSERT_TRUE(DestroyMenu(fresh));
  HMENU again = GetSystemMenu(m_window, FALSE);
  EXPECT_NE(again, fresh);
  EXPECT_EQ(GetMenuItemCount(again), 7);

  // The window layer drops the copy of a window it destroys.
  win32impl::ForgetSystemMenu(other);
  EXPECT_EQ(GetMenuItemCount(otherMenu), -1);
  EXPECT_EQ(GetMenuItemCount(again), 7);
  DestroyWindow(other);
}

TEST_F(MenuSystem, NoMenuForAWindowThatDoesNotExist) {
  HWND gone = CreateWindowExA(0, "MenuSystemClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(DestroyWindow(gone));
  for (HWND window : {static_cast<HWND>(nullptr), gone}) {
    SetLastError(0);
    // Both a null and a destroyed window give null with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(GetSystemMenu(window, FALSE), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  }
}

}  // namespace
