#include "app/worker_test_seams.h"

#include <atomic>

namespace {
std::atomic<bool> g_failNextAllocation{false};
std::atomic<long> g_polls{0};
}  // namespace

void UpdateWorkerFailNextAllocation() { g_failNextAllocation.store(true); }

bool UpdateWorkerTakeAllocationFailure() { return g_failNextAllocation.exchange(false); }

long UpdateWorkerPollCount() { return g_polls.load(); }

void UpdateWorkerCountPoll() { g_polls.fetch_add(1); }
