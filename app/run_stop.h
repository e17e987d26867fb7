// A request to stop the program (Ctrl+C at the console) against the run's point of no return:
// once the key is sent to its bootloader, stopping leaves it there, so the run commits to the
// write in one atomic step that a stop request either beats or loses to.
#pragma once

// The worker, right before the key is sent to its bootloader: true when the run may go on,
// false when a stop came first (the run then ends without touching the key).
bool RunStopCommitToWrite();
// The worker, at a run's end whatever its outcome: the next run starts uncommitted.
void RunStopEndRun();
// True once a stop was asked for before the write (the worker checks it between its steps).
bool RunStopRequested();
// A front end: true when nothing was written yet and nothing will be (the caller may end at
// once); false when the write began (stopping now may leave the key in its bootloader).
bool RunStopRequest();
