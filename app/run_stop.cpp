/*
 * Keeps one state shared by the worker and a front end; whichever compare-exchange moves it out of
 * RUN_OPEN first decides whether the run writes or stops.
 */
#include "app/run_stop.h"

#include <atomic>

namespace {

enum RunStopState { RUN_OPEN = 0, RUN_COMMITTED = 1, RUN_STOP_REQUESTED = 2 };

std::atomic<int> g_state{RUN_OPEN};

}  // namespace

bool RunStopCommitToWrite() {
  int expected = RUN_OPEN;
  // A second commit within the same run also returns true.
  return g_state.compare_exchange_strong(expected, RUN_COMMITTED) || expected == RUN_COMMITTED;
}

void RunStopEndRun() {
  int expected = RUN_COMMITTED;
  g_state.compare_exchange_strong(expected, RUN_OPEN);
}

bool RunStopRequested() { return g_state.load() == RUN_STOP_REQUESTED; }

bool RunStopRequest() {
  int expected = RUN_OPEN;
  return g_state.compare_exchange_strong(expected, RUN_STOP_REQUESTED) || expected == RUN_STOP_REQUESTED;
}
