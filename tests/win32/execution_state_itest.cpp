// SetThreadExecutionState on Linux: ES_SYSTEM_REQUIRED held as a logind inhibitor, seen from the
// bus as logind lists it, and a bus that errs or hangs costing at most its budget.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/common/mock_system_bus.h"
#include "win32/extensions.h"
#include "win32/kernel.h"

namespace {

using testsupport::Inhibitor;
using testsupport::MockSystemBus;

const Inhibitor kHeld{"sleep:shutdown:handle-lid-switch", "the tester", "testing the hold", "block"};
// The budget is one second; sd-bus's own default would wait 25.
constexpr long kBoundMs = 3000;

class ExecutionState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MockSystemBus::Available()) GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
    Win32SetExecutionStateReason("the tester", "testing the hold");
  }
  MockSystemBus m_bus;
};

TEST_F(ExecutionState, SystemRequiredHoldsOneLogindInhibitorUntilTheThreadClearsIt) {
  ASSERT_TRUE(m_bus.StartBus());
  ASSERT_TRUE(m_bus.StartLogind());
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kHeld});
  // Asked again, it is still the one hold.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // A one-time reset changes nothing that lasts.
  EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kHeld});
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  EXPECT_TRUE(m_bus.WaitForInhibitorCount(0, 5000));
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
}

TEST_F(ExecutionState, IsEachThreadsOwnAndEndsWithItsThread) {
  ASSERT_TRUE(m_bus.StartBus());
  ASSERT_TRUE(m_bus.StartLogind());
  std::thread other([] { EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS); });
  other.join();
  // Its hold went with it, though it never cleared it.
  EXPECT_TRUE(m_bus.WaitForInhibitorCount(0, 5000));

  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
  std::thread clearing([] { EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS); });
  clearing.join();
  // Another thread's clearing is its own: this thread's hold stays.
  EXPECT_EQ(m_bus.Inhibitors(), std::vector<Inhibitor>{kHeld});
}

struct FailingBus {
  const char *name;
  std::function<bool(MockSystemBus &)> start;
};

void PrintTo(const FailingBus &bus, std::ostream *out) { *out << bus.name; }

class AFailingBus : public ExecutionState, public ::testing::WithParamInterface<FailingBus> {};

TEST_P(AFailingBus, CostsAtMostItsBudgetAndHoldsNothing) {
  ASSERT_TRUE(GetParam().start(m_bus));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), 0u);
  const long elapsedMs = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  EXPECT_LT(elapsedMs, kBoundMs);
  // The state stayed as it was, and the next try asks again.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Buses, AFailingBus,
    ::testing::Values(FailingBus{"NoBusAtAll",
                                 [](MockSystemBus &) {
                                   setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vurova2/system_bus_socket",
                                          1);
                                   return true;
                                 }},
                      FailingBus{"NoLogindOnTheBus", [](MockSystemBus &bus) { return bus.StartBus(); }},
                      FailingBus{"ASocketThatNeverAnswers", [](MockSystemBus &bus) { return bus.StartSilentSocket(); }},
                      FailingBus{"ALogindThatNeverAnswers",
                                 [](MockSystemBus &bus) { return bus.StartBus() && bus.StartSilentLogind(); }}),
    [](const ::testing::TestParamInfo<FailingBus> &info) { return info.param.name; });

}  // namespace
