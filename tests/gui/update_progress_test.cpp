// The progress bar under the status line during an update run: it follows the worker's phases,
// creeps through a long wait, never goes back, and ends and hides with the outcome.
#include <gtest/gtest.h>

#include <set>

#include "app/update_phase.h"
#include "framework/gui/test_accessibility.h"
#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "win32/commctrl.h"
#include "win32/win32.h"

namespace {

constexpr int kRunTimeoutMs = 60000;
// The flash reply is held this long, as a real key's write takes its time.
constexpr int kHeldFlashReplyMs = 3000;

struct Sample {
  UINT message;
  int phase;
  int position;
  bool visible;
};

class UpdateProgress : public DialogTest {
 protected:
  // Records the bar after every message the dialog handles while it runs.
  void recordBar(HWND dialog) {
    m_bar = GetDlgItem(dialog, IDC_UPDATE_PROGRESS);
    m_afterMessage = [this](HWND, UINT message) {
      if (!m_recording) return;
      m_samples.push_back(Sample{message, g_nUpdatePhase.load(),
                                 static_cast<int>(SendMessageA(m_bar, PBM_GETPOS, 0, 0)), IsWindowVisible(m_bar) != 0});
    };
  }
  void expectNeverBack() const {
    for (size_t i = 1; i < m_samples.size(); ++i) {
      ASSERT_GE(m_samples[i].position, m_samples[i - 1].position) << "after message " << i;
    }
  }
  // The bar as a screen reader finds it.
  std::string accessibleName() const {
    FrameworkAccessible accessible{};
    return FrameworkAccessibleOf(m_bar, &accessible) ? accessible.name : "";
  }
  HWND m_bar = nullptr;
  bool m_recording = true;  // until the body ends the dialog
  std::vector<Sample> m_samples;
};

TEST_F(UpdateProgress, FollowsEachPhaseCreepsThroughAHeldReplyAndEndsHiddenWithSuccess) {
  keysim::KeyFaults faults;
  faults.lateReplyMs['p'] = kHeldFlashReplyMs;
  // The bootloader's, the restart's and the confirmation's replies take a moment too, so that
  // the GUI thread, however busy, sees every phase.
  faults.lateReplyMs['b'] = 400;
  faults.lateReplyMs['B'] = 400;
  faults.lateReplyMs['V'] = 600;
  keysim::SimulatedKey &key = addKey(UpdatableKey(), faults);
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    ASSERT_TRUE(key.waitUntilQuiet(3000));
    recordBar(dialog);
    ASSERT_NE(m_bar, nullptr);
    EXPECT_FALSE(IsWindowVisible(m_bar)) << "no run, no bar";
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    ASSERT_TRUE(waitFor([&] { return g_nUpdatePhase.load() == UPDATE_PHASE_WRITING; }, 20000));
    ASSERT_TRUE(waitFor([&] { return accessibleName().rfind("Writing the firmware, ", 0) == 0; }, 2000))
        << accessibleName();
    ASSERT_TRUE(waitForStatus(dialog, "Update completed!!", kRunTimeoutMs));
    EXPECT_EQ(text(dialog, IDC_STATUS), "Update completed!!") << "the status line keeps its own texts";
    // The end only with the outcome, and hidden with it.
    EXPECT_EQ(SendMessageA(m_bar, PBM_GETPOS, 0, 0), UPDATE_PROGRESS_END);
    EXPECT_FALSE(IsWindowVisible(m_bar));
    m_recording = false;
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  expectNeverBack();
  // At each phase the bar stands within that phase's share.
  std::set<int> phasesSeen;
  for (const Sample &sample : m_samples) {
    if (sample.visible && sample.phase != UPDATE_PHASE_NONE) phasesSeen.insert(sample.phase);
    if (sample.message != WM_UPDATE_PHASE || sample.phase == UPDATE_PHASE_NONE) continue;
    EXPECT_GE(sample.position, UpdateProgressPosition(sample.phase, 0)) << UpdatePhaseName(sample.phase);
    int next = sample.phase + 1 < UPDATE_PHASE_COUNT ? UpdateProgressPosition(sample.phase + 1, 0)
                                                     : UPDATE_PROGRESS_BEFORE_END;
    EXPECT_LE(sample.position, next) << UpdatePhaseName(sample.phase);
    EXPECT_TRUE(sample.visible);
  }
  EXPECT_EQ(phasesSeen, (std::set<int>{UPDATE_PHASE_ENTERING_BOOTLOADER, UPDATE_PHASE_WAITING_FOR_KEY,
                                       UPDATE_PHASE_WRITING, UPDATE_PHASE_REBOOTING, UPDATE_PHASE_CONFIRMING}));
  // While the flash reply is held the bar moves on its own, in many small steps.
  std::set<int> writing;
  for (const Sample &sample : m_samples) {
    if (sample.phase == UPDATE_PHASE_WRITING && sample.visible) writing.insert(sample.position);
  }
  ASSERT_FALSE(writing.empty());
  EXPECT_GE(writing.size(), 10u);
  EXPECT_GT(*writing.rbegin() - *writing.begin(),
            UpdateProgressPosition(UPDATE_PHASE_WRITING, 2000) - UpdateProgressPosition(UPDATE_PHASE_WRITING, 0));
  for (const Sample &sample : m_samples) {
    if (sample.visible) {
      EXPECT_LT(sample.position, UPDATE_PROGRESS_END);
    }
  }
}

TEST_F(UpdateProgress, EndsHiddenWithAFailure) {
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    ASSERT_TRUE(key.waitUntilQuiet(3000));
    keysim::KeyFaults refused;
    refused.errorAnswer = "p";
    key.setFaults(refused);
    recordBar(dialog);
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));
    ASSERT_TRUE(waitForStatus(dialog, "Update failed - Couldn't start update engine...", kRunTimeoutMs));
    ASSERT_TRUE(waitFor(workerPolling, 10000));
    EXPECT_FALSE(IsWindowVisible(m_bar));
    EXPECT_EQ(SendMessageA(m_bar, PBM_GETPOS, 0, 0), UPDATE_PROGRESS_END);
    m_recording = false;
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
  expectNeverBack();
  bool shown = false;
  for (const Sample &sample : m_samples) shown = shown || sample.visible;
  EXPECT_TRUE(shown) << "the bar showed while the run went";
  EXPECT_FALSE(m_samples.empty() || m_samples.back().visible);
}

// The bar's positions: each phase starts where the one before could end, creeps by the time
// spent against its budget, and stops short of the end however long a wait lasts.
TEST(UpdateProgressPosition, PhasesFollowEachOtherAndNoneReachesTheEnd) {
  EXPECT_EQ(UpdateProgressPosition(UPDATE_PHASE_NONE, 5000), 0);
  EXPECT_EQ(UpdateProgressPosition(UPDATE_PHASE_ENTERING_BOOTLOADER, 0), 0);
  for (int phase = UPDATE_PHASE_ENTERING_BOOTLOADER; phase < UPDATE_PHASE_COUNT; ++phase) {
    EXPECT_LT(UpdateProgressPosition(phase, 0), UpdateProgressPosition(phase, 1000)) << UpdatePhaseName(phase);
    EXPECT_LE(UpdateProgressPosition(phase, 1000), UpdateProgressPosition(phase, 3000)) << UpdatePhaseName(phase);
    EXPECT_LE(UpdateProgressPosition(phase, 0xFFFFFFFFu), UPDATE_PROGRESS_BEFORE_END);
    if (phase + 1 < UPDATE_PHASE_COUNT) {
      EXPECT_EQ(UpdateProgressPosition(phase, 0xFFFFFFFFu), UpdateProgressPosition(phase + 1, 0))
          << UpdatePhaseName(phase);
    }
  }
}

}  // namespace
