// Message boxes as the user meets them: a box without an owner, such as those the update worker
// raises, leaves the dialog usable; one owned by the dialog blocks it until it is answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "app/update_worker.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/win32.h"

namespace {

struct OwnerCase {
  const char *name;
  bool ownedByDialog;
};

void PrintTo(const OwnerCase &row, std::ostream *out) { *out << row.name; }

class BoxFromAnotherThread : public DialogTest, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(BoxFromAnotherThread, BlocksTheDialogOnlyWhenTheDialogOwnsIt) {
  const OwnerCase &row = GetParam();
  FrameworkSetMessageBoxShownHook([](const FrameworkMessageBoxRecord &) {});  // answered below
  std::atomic<int> answer{0};
  std::unique_ptr<std::thread> asker;
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitFor([&] { return look(dialog, IDOK).enabled; }));
    HWND owner = row.ownedByDialog ? dialog : nullptr;
    asker = std::make_unique<std::thread>([&answer, owner] {
      answer.store(MessageBoxA(owner, "Asked from another thread", "Question", MB_SYSTEMMODAL));
    });
    ASSERT_TRUE(waitFor([] { return !FrameworkOpenMessageBoxes().empty(); }, 5000));
    EXPECT_EQ(FrameworkOpenMessageBoxes()[0].modality, row.ownedByDialog ? 1 : 0);

    // The user clicks Exit while the box is up.
    FrameworkUserClick(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(waitFor([&] { return dialogEnded(); }, 1000), !row.ownedByDialog);
    EXPECT_EQ(answer.load(), 0) << "the box waits for its answer whatever happens to the dialog";

    ASSERT_TRUE(FrameworkAnswerMessageBox("Question", IDOK));
    EXPECT_TRUE(waitFor([&] { return answer.load() == IDOK; }, 5000));
    if (!dialogEnded()) {
      FrameworkUserClick(GetDlgItem(dialog, IDOK));
      EXPECT_TRUE(waitFor([&] { return dialogEnded(); }, 5000)) << "answered, the box lets the dialog go";
    }
  });
  if (asker) asker->join();
}

INSTANTIATE_TEST_SUITE_P(Owners, BoxFromAnotherThread,
                         ::testing::Values(OwnerCase{"NoOwner", false}, OwnerCase{"OwnedByTheDialog", true}),
                         [](const ::testing::TestParamInfo<OwnerCase> &info) { return std::string(info.param.name); });

class OwnedBox : public DialogTest {};

TEST_F(OwnedBox, AnswersItsCallerWhenItGoesWithItsOwner) {
  FrameworkSetMessageBoxShownHook([](const FrameworkMessageBoxRecord &) {});  // never answered
  std::atomic<int> answer{0};
  std::unique_ptr<std::thread> asker;
  runMainDialog([&](HWND dialog) {
    asker = std::make_unique<std::thread>(
        [&answer, dialog] { answer.store(MessageBoxA(dialog, "Asked from another thread", "Question", MB_OK)); });
    ASSERT_TRUE(waitFor([] { return !FrameworkOpenMessageBoxes().empty(); }, 5000));
    // The program ends its dialog while the box is up; the box goes with its owner's window.
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  });
  EXPECT_TRUE(waitFor([&] { return answer.load() != 0; }, 5000)) << "the caller still waits";
  EXPECT_EQ(answer.load(), IDOK);
  if (answer.load() != 0)
    asker->join();
  else if (asker)
    asker->detach();
}

// The whole run in the dialog's own modal loop, woken only as the program wakes it: the worker's
// box travels to the GUI thread, is answered on screen, and only then does the outcome come.
class UpdateInItsLoop : public DialogTest {};

TEST_F(UpdateInItsLoop, TheWorkersPowerCycleBoxIsAnsweredOnScreenBeforeTheRunCompletes) {
  keysim::KeyConfig config = UpdatableKey();
  config.appTypeAfterFlash = 2;
  keysim::SimulatedKey &key = addKey(config);
  bool started = false;
  bool exited = false;
  std::vector<FrameworkMessageBoxRecord> shown;
  std::vector<UINT> outcomesWhenAnswered;
  FrameworkSetMessageBoxShownHook([&](const FrameworkMessageBoxRecord &box) {
    shown.push_back(box);
    // Answered a while later, as a user reads it first; the run waits meanwhile.
    FrameworkAfter(300, [&, caption = box.caption] {
      outcomesWhenAnswered = m_outcomes;
      EXPECT_TRUE(FrameworkAnswerMessageBox(caption, IDOK));
    });
  });
  m_afterMessage = [&](HWND dialog, UINT) {
    char status[200] = "";
    GetDlgItemTextA(dialog, IDC_STATUS, status, sizeof status);
    const std::string now = status;
    if (!started && now == "Click 'Start Update' to begin.") {
      started = true;
      FrameworkAfter(0, [dialog] { FrameworkUserClick(GetDlgItem(dialog, IDC_START_UPDATE)); });
    } else if (!exited && now == "Update completed!!") {
      exited = true;
      FrameworkAfter(0, [dialog] { FrameworkUserClick(GetDlgItem(dialog, IDOK)); });
    }
  };
  INT_PTR result = runMainDialogInItsLoop([](HWND) {});
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "Power cycle necessary");
  EXPECT_EQ(shown[0].owner, nullptr);
  EXPECT_EQ(shown[0].modality, 0);
  EXPECT_NE(shown[0].threadId, GetCurrentThreadId());
  EXPECT_TRUE(outcomesWhenAnswered.empty()) << "the outcome came before the box was answered";
  EXPECT_EQ(m_outcomes, std::vector<UINT>{WM_UPDATE_DONE});
  EXPECT_EQ(key.flashWrites(), 1);
}

}  // namespace
