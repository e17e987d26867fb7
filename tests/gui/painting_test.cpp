// Painting in the dialog's own modal loop: every paint asks the dialog for its colours with a
// fresh device context, and the wrappers made for those go at the loop's idle times.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "framework/gui/framework.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

class Painting : public DialogTest {};

TEST_F(Painting, TenThousandPaintsLeaveTheTemporaryObjectsFlat) {
  constexpr int kRounds = 20;
  constexpr int kPaintsPerRound = 500;
  size_t before = 0;
  size_t after = 0;
  size_t most = 0;
  // Each round paints the coloured status line, then lets the loop go idle until the next one.
  auto round = std::make_shared<std::function<void(HWND, int)>>();
  *round = [&, round](HWND dialog, int done) {
    if (done == 0) before = FrameworkTemporaryObjectCount();
    if (done == kRounds) {
      after = FrameworkTemporaryObjectCount();
      FrameworkClick(GetDlgItem(dialog, IDOK));
      return;
    }
    for (int paint = 0; paint < kPaintsPerRound; ++paint) FrameworkPaintNow(GetDlgItem(dialog, IDC_STATUS));
    most = std::max(most, FrameworkTemporaryObjectCount());
    FrameworkAfter(1, [round, dialog, done] { (*round)(dialog, done + 1); });
  };
  runMainDialogInItsLoop([&](HWND dialog) { FrameworkAfter(1, [round, dialog] { (*round)(dialog, 0); }); });
  // The paints did make wrappers, and none of them outlived an idle time.
  EXPECT_GE(most, before + kPaintsPerRound);
  EXPECT_LE(after, before) << "before " << before << ", most " << most;
  *round = nullptr;
}

TEST_F(Painting, AWrapperAHandlerHoldsOutlivesTheIdleTimesOfALoopItRuns) {
  CWnd *held = nullptr;
  size_t whenHeld = 0;
  size_t insideAfterPaints = 0;
  size_t insideAfterIdle = 0;
  CWnd *afterwards = nullptr;
  FrameworkSetMessageBoxShownHook([&](const FrameworkMessageBoxRecord &box) {
    // Inside the box's loop: paints make wrappers of their own, then the loop goes idle.
    FrameworkAfter(1, [&, caption = box.caption] {
      for (int paint = 0; paint < 200; ++paint) FrameworkPaintNow(GetDlgItem(m_mainDialog, IDC_STATUS));
      insideAfterPaints = FrameworkTemporaryObjectCount();
      FrameworkAfter(20, [&, caption] {
        insideAfterIdle = FrameworkTemporaryObjectCount();
        FrameworkAnswerMessageBox(caption, IDOK);
      });
    });
  });
  m_afterMessage = [&](HWND dialog, UINT message) {
    if (message != WM_TIMER || held != nullptr) return;
    // The connection field has no object of its own: this handler holds a temporary wrapper
    // while the box's loop runs.
    held = CWnd::FromHandle(GetDlgItem(dialog, IDC_CONNECTION));
    whenHeld = FrameworkTemporaryObjectCount();
    MessageBoxA(dialog, "Asked inside a handler", "Nested", MB_OK);
    afterwards = CWnd::FromHandle(GetDlgItem(dialog, IDC_CONNECTION));
    FrameworkAfter(0, [dialog] { FrameworkUserClick(GetDlgItem(dialog, IDOK)); });
  };
  runMainDialogInItsLoop([](HWND) {});
  ASSERT_NE(held, nullptr);
  EXPECT_GE(insideAfterPaints, whenHeld + 200);
  EXPECT_EQ(insideAfterIdle, whenHeld) << "the loop's idle time freed what it made, and only that";
  EXPECT_EQ(afterwards, held);
}

}  // namespace
