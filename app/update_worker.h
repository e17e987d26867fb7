// The update worker: polls for keys, probes a new key, publishes its versions for the main
// dialog and runs an update when the dialog asks for one. What it publishes is in
// app/published_values.h.
#pragma once
#include "win32/types.h"
#include "win32/window.h"

#define WM_START_UPDATE (WM_USER + 2)
// The outcome of an update run: exactly one of these per run, each carrying its own number
// in lParam.
#define WM_UPDATE_DONE (WM_USER + 10)
#define WM_UPDATE_FAILED (WM_USER + 11)
#define WM_KEY_ALREADY_UPDATED (WM_USER + 12)

// 0 after starting, -1 when already started.
int StartUpdateWorker();
// Gives a begun probe or update run up to 5000 ms to finish; a second call does nothing.
// Stop the worker before the logger, so its last lines still reach the log file.
void StopUpdateWorker();
// 0 when the worker took the message; -1 when the worker was never started; -2 when the
// message did not reach it or it refused it (its window is gone, an update is already asked for
// or running).
int SendToUpdateWorker(UINT message, WPARAM wParam, LPARAM lParam);
