// Test seams of the update worker.
#pragma once

// Makes the next firmware buffer allocation fail.
void UpdateWorkerFailNextAllocation();
// True once after UpdateWorkerFailNextAllocation; the update run asks before it allocates.
bool UpdateWorkerTakeAllocationFailure();
// Polls the polling thread has finished so far, so a test can wait for polls to happen.
long UpdateWorkerPollCount();
void UpdateWorkerCountPoll();
