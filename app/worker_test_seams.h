// Test seams of the update worker.
#pragma once

// Makes the next firmware buffer allocation fail.
void UpdateWorkerFailNextAllocation();
// True once after UpdateWorkerFailNextAllocation; the update run asks before it allocates.
bool UpdateWorkerTakeAllocationFailure();
// Polls the polling thread has finished so far, so a test can wait for polls to happen.
long UpdateWorkerPollCount();
void UpdateWorkerCountPoll();
// Makes the worker hold its answer to the next start request until the run has sent its outcome
// (at most 10 s), so the outcome reaches the dialog while the dialog still waits inside its
// request. For runs that end before they talk to the key: the held thread is also the one that
// hands the key's replies on.
void UpdateWorkerHoldNextStartReply();
// Called by the worker when it took a start request, and when a run has sent its outcome.
void UpdateWorkerHoldStartReply();
void UpdateWorkerOutcomeSent();
