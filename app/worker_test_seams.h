// Test seams of the update worker.
#pragma once

// Makes the next firmware buffer allocation fail.
void UpdateWorkerFailNextAllocation();
// True once after UpdateWorkerFailNextAllocation; the update run asks before it allocates.
bool UpdateWorkerTakeAllocationFailure();
