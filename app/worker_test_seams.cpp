#include "app/worker_test_seams.h"

#include <atomic>

namespace {
std::atomic<bool> g_failNextAllocation{false};
}  // namespace

void UpdateWorkerFailNextAllocation() { g_failNextAllocation.store(true); }

bool UpdateWorkerTakeAllocationFailure() { return g_failNextAllocation.exchange(false); }
