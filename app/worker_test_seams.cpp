/*
 * Test hooks the update worker calls: a one-shot allocation failure, a poll counter, and a hold
 * that keeps the next start reply waiting until the run's outcome is sent or 10 s pass.
 */
#include "app/worker_test_seams.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {
std::atomic<bool> g_failNextAllocation{false};
std::atomic<long> g_polls{0};
std::mutex g_holdLock;
std::condition_variable g_outcomeSent;
bool g_holdNextReply = false;
bool g_outcomeWasSent = false;
}  // namespace

void UpdateWorkerFailNextAllocation() { g_failNextAllocation.store(true); }

bool UpdateWorkerTakeAllocationFailure() { return g_failNextAllocation.exchange(false); }

long UpdateWorkerPollCount() { return g_polls.load(); }

void UpdateWorkerCountPoll() { g_polls.fetch_add(1); }

void UpdateWorkerHoldNextStartReply() {
  std::lock_guard<std::mutex> guard(g_holdLock);
  g_holdNextReply = true;
  // Reset here so an earlier run's outcome cannot release the new hold.
  g_outcomeWasSent = false;
}

void UpdateWorkerHoldStartReply() {
  std::unique_lock<std::mutex> hold(g_holdLock);
  if (!g_holdNextReply) return;
  // Cleared before waiting, so only one reply is held per request.
  g_holdNextReply = false;
  g_outcomeSent.wait_for(hold, std::chrono::seconds(10), [] { return g_outcomeWasSent; });
}

void UpdateWorkerOutcomeSent() {
  std::lock_guard<std::mutex> guard(g_holdLock);
  g_outcomeWasSent = true;
  g_outcomeSent.notify_all();
}
