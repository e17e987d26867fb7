// The window during an update run: logind lists the run's inhibitor while the simulated key
// holds its 'p' reply, the dialog refuses the end of the session and gives its reason, and all
// of it is gone with the outcome, whichever it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "resources/resource_ids.h"
#include "support/gui_fixture.h"
#include "tests/common/mock_system_bus.h"
#include "win32/win32.h"

namespace {

using testsupport::Inhibitor;
using testsupport::MockSystemBus;

const Inhibitor kUpdateHold{"sleep:shutdown:handle-lid-switch", "VARovu Viz 2.0 Ididur Idudari",
                            "Updating the key's firmware: keep it plugged in", "block"};
// Long enough for a look at the bus and the dialog on a loaded machine.
constexpr int kHeldReplyMs = 3000;

std::optional<std::wstring> BlockReason(HWND dialog) {
  DWORD size = 0;
  if (!ShutdownBlockReasonQuery(dialog, nullptr, &size) || size == 0) return std::nullopt;
  std::wstring reason(size, L'\0');
  if (!ShutdownBlockReasonQuery(dialog, reason.data(), &size)) return std::nullopt;
  reason.resize(size - 1);
  return reason;
}

bool ReceivedFlashWrite(const keysim::SimulatedKey &key) {
  auto commands = key.commands();
  return std::any_of(commands.begin(), commands.end(), [](const std::string &line) { return line.rfind('p', 0) == 0; });
}

struct WindowRun {
  const char *name;
  const char *refused;  // the key's refusals
  const char *status;   // the run's outcome
};

void PrintTo(const WindowRun &run, std::ostream *out) { *out << run.name; }

class WindowSleepHold : public DialogTest, public ::testing::WithParamInterface<WindowRun> {
 protected:
  void SetUp() override {
    if (!MockSystemBus::Available()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    DialogTest::SetUp();
  }
  MockSystemBus m_bus;
};

TEST_P(WindowSleepHold, RefusesTheSessionsEndAndHoldsOffSleepOnlyWhileTheKeyIsWritten) {
  const WindowRun &run = GetParam();
  ASSERT_TRUE(m_bus.StartBus());
  ASSERT_TRUE(m_bus.StartLogind());
  keysim::SimulatedKey &key = addKey(UpdatableKey());
  runMainDialog([&](HWND dialog) {
    ASSERT_TRUE(waitForStatus(dialog, "Click 'Start Update' to begin."));
    ASSERT_TRUE(key.waitUntilQuiet(3000));
    EXPECT_EQ(SendMessageA(dialog, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(BlockReason(dialog), std::nullopt);
    keysim::KeyFaults faults;
    faults.lateReplyMs['p'] = kHeldReplyMs;
    faults.errorAnswer = run.refused;
    key.setFaults(faults);
    FrameworkClick(GetDlgItem(dialog, IDC_START_UPDATE));

    ASSERT_TRUE(waitFor([&] { return ReceivedFlashWrite(key); }, 30000));
    EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kUpdateHold});
    EXPECT_EQ(SendMessageA(dialog, WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(BlockReason(dialog), std::wstring(L"Updating the key's firmware: keep it plugged in"));

    ASSERT_TRUE(waitForStatus(dialog, run.status, 60000));
    EXPECT_EQ(SendMessageA(dialog, WM_QUERYENDSESSION, 0, 0), TRUE);
    EXPECT_EQ(BlockReason(dialog), std::nullopt);
    EXPECT_TRUE(waitFor(
        [&] {
          auto inhibitors = m_bus.Inhibitors();
          return inhibitors && inhibitors->empty();
        },
        5000))
        << ::testing::PrintToString(m_bus.Inhibitors());
    // A failed write's box (keep the key plugged in) is answered before Exit can be pressed.
    ASSERT_TRUE(waitFor([&] { return ::IsWindowEnabled(dialog) != FALSE; }, 10000));
    FrameworkClick(GetDlgItem(dialog, IDOK));
  });
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WindowSleepHold,
                         ::testing::Values(WindowRun{"Completed", "", "Update completed!!"},
                                           WindowRun{"FlashWriteRefused", "p",
                                                     "Update failed - Couldn't start update engine..."}),
                         [](const ::testing::TestParamInfo<WindowRun> &info) { return info.param.name; });

}  // namespace
