// Which keys a control's widget acts on: only those its window procedure let reach the default.
#include <gtest/gtest.h>

#include "framework/gui/dialog.h"
#include "framework/gui/test_hooks.h"
#include "support/gui_fixture.h"
#include "support/qt_keys.h"
#include "win32/resources.h"
#include "win32/win32.h"

namespace {

constexpr DWORD kTyped = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
constexpr DialogItemTemplate kEditItems[] = {
    {"Edit", 20, kTyped, 0, "", 0, 5, 5, 80, 12},
    {"Edit", 21, kTyped, 0, "", 0, 5, 20, 80, 12},
};
constexpr DialogTemplate kEdits = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT, 0, 0, 0, 100, 40, "Edits", "Arial", 10, kEditItems, 2};
constexpr UINT kEditsId = 991;

// Takes every key itself and hands it on to another window; its own default never sees one.
class HandingOnEdit : public CWnd {
 public:
  HWND m_other = nullptr;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN || message == WM_CHAR) {
      ::SendMessageA(m_other, message, wParam, lParam);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class KeyDelivery : public DialogTest {};

TEST_F(KeyDelivery, AKeyTheProcedureKeptIsNotTypedThoughItHandedItToAnotherControl) {
  ASSERT_TRUE(Win32RegisterResource(RT_DIALOG, kEditsId, &kEdits));
  CDialog dialog(kEditsId);
  HandingOnEdit handingOn;
  std::string kept, typed;
  FrameworkSetDialogShownHook([&](HWND window) {
    ASSERT_TRUE(handingOn.SubclassDlgItem(20, &dialog));
    handingOn.m_other = GetDlgItem(window, 21);
    FrameworkControlLook look{};
    SetFocus(GetDlgItem(window, 20));
    FrameworkPressKey(keys::kX, keys::kNoModifier, "x");
    ASSERT_TRUE(FrameworkLookOf(GetDlgItem(window, 20), &look));
    kept = look.text;
    // The same key in a plain edit is typed: the check above can see a typed key.
    SetFocus(GetDlgItem(window, 21));
    FrameworkPressKey(keys::kX, keys::kNoModifier, "x");
    ASSERT_TRUE(FrameworkLookOf(GetDlgItem(window, 21), &look));
    typed = look.text;
    handingOn.Detach();
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  FrameworkSetDialogShownHook(nullptr);
  EXPECT_EQ(kept, "");
  EXPECT_EQ(typed, "x");
}

}  // namespace
