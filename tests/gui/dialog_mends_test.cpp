// What the dialog does soundly where a plain reading would not: an outcome that comes fast is
// not overwritten, the dialog's handle is withdrawn with it, and only Escape keys are consumed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/published_values.h"
#include "app/worker_test_seams.h"
#include "logging/logger.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

class DialogMends : public DialogTest {};

TEST_F(DialogMends, AFailureThatComesAtOnceStaysOnScreen) {
  addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    UpdateWorkerFailNextAllocation();  // the run fails before it talks to the key
    FrameworkClick(GetDlgItem(dialog, 1004));
    ASSERT_TRUE(waitForStatus(dialog, "Update failed - Unable to open firmware image file"));
    // Nothing later puts "Upgrading ..." back: the dialog is no longer updating.
    EXPECT_FALSE(waitFor([&] { return text(dialog, 1003).rfind("Upgrading", 0) == 0; }, 1500));
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    EXPECT_EQ(look(dialog, 1003).background, Rgb(150, 0, 0));
    // Closing works again, since no update runs.
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(waitFor([&] { return dialogEnded(); }, 5000));
  });
}

TEST_F(DialogMends, TheWorkerLosesTheDialogsHandleWhenTheDialogGoes) {
  HWND shown = nullptr;
  runMainDialog([&](HWND dialog) {
    shown = dialog;
    EXPECT_EQ(g_hMainDlg.load(), dialog);
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(g_hMainDlg.load(), nullptr);
}

TEST_F(DialogMends, AMessageThatMerelyCarries27IsNotSwallowed) {
  runMainDialog([&](HWND dialog) {
    const char *line = "A line whose message carries 27";
    char *block = static_cast<char *>(std::malloc(std::strlen(line) + 1));
    std::strcpy(block, line);
    ASSERT_TRUE(PostMessageA(dialog, WM_LOG_LINE, VK_ESCAPE, reinterpret_cast<LPARAM>(block)));
    EXPECT_TRUE(waitFor(
        [&] {
          for (const std::string &shown : listLines(dialog))
            if (shown == line) return true;
          return false;
        },
        5000));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

}  // namespace
