// What the dialog does soundly where a plain reading would not: an outcome that comes fast is
// not overwritten, the dialog's handle is withdrawn with it, and only Escape keys are consumed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/published_values.h"
#include "app/update_worker.h"
#include "app/update_worker_internal.h"
#include "app/worker_test_seams.h"
#include "logging/logger.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

class DialogMends : public DialogTest {};

TEST_F(DialogMends, AFailureThatComesAtOnceStaysOnScreen) {
  addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    UpdateWorkerFailNextAllocation();  // the run fails before it talks to the key
    // The outcome reaches the dialog while it still waits inside its start request.
    UpdateWorkerHoldNextStartReply();
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    ASSERT_TRUE(waitForStatus(dialog, "Update failed - Unable to open firmware image file"));
    // Nothing later puts "Upgrading ..." back: the dialog is no longer updating.
    EXPECT_FALSE(waitFor([&] { return text(dialog, IDC_STATUS).rfind("Upgrading", 0) == 0; }, 1500));
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    EXPECT_EQ(look(dialog, IDC_STATUS).background, Rgb(150, 0, 0));
    // Closing works again, since no update runs.
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(waitFor([&] { return dialogEnded(); }, 5000));
  });
}

TEST_F(DialogMends, AStartRequestTheWorkerNeverTookEndsTheUpdateAtOnce) {
  addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    // The worker's window goes (its thread leaves its loop): the request cannot reach it.
    HWND worker = g_updateWorker.window.load();
    ASSERT_TRUE(PostMessageA(worker, WM_CLOSE, 0, 0));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(worker); }, 5000));
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    // Said at once, when the click has been handled: no outcome will ever come.
    EXPECT_EQ(text(dialog, IDC_STATUS), "Update failed - Update engine is not ready");
    EXPECT_EQ(look(dialog, IDC_STATUS).background, Rgb(150, 0, 0));
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    EXPECT_TRUE(look(dialog, IDC_START_UPDATE).enabled);
    EXPECT_TRUE(m_outcomes.empty());
    SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(waitFor([&] { return dialogEnded(); }, 5000));
  });
}

TEST_F(DialogMends, ACountThatChangesMidRunOffersNeitherExitNorAnotherSituation) {
  keysim::KeyFaults slowFlash;
  slowFlash.lateReplyMs['p'] = 4000;  // keeps the run in its flash write for a while
  keysim::SimulatedKey &key = addKey(UpdatableKey(), slowFlash);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    ASSERT_TRUE(waitFor([&] { return key.inBootloader(); }, 60000)) << text(dialog, IDC_STATUS);
    // What a poll that ended just after the request could have published; the worker does not
    // poll again before the run ends.
    g_nKeyCount.store(0, std::memory_order_release);
    EXPECT_TRUE(holdsFor([&] { return !look(dialog, IDOK).enabled; }, 1600));
    EXPECT_EQ(text(dialog, IDC_STATUS), "Upgrading key to ver 1.46 ");
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!", 60000));
    EXPECT_EQ(m_exitOfferedWhileUpdating, 0);
    EXPECT_EQ(std::count(m_statuses.begin(), m_statuses.end(), "Please connect one VUDire Key"), 0);
    // The same key, counted again after the run, is no new situation: the outcome stays.
    ASSERT_TRUE(waitFor(workerPolling, 10000));
    EXPECT_TRUE(holdsFor([&] { return text(dialog, IDC_STATUS) == "Update completed!!"; }, 1600));
    EXPECT_TRUE(look(dialog, IDOK).enabled);
    FrameworkClick(GetDlgItem(dialog, IDOK));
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
