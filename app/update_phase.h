// The phases of an update run as the worker hears them from the engine's progress events, and
// the progress they stand for. The worker publishes the phase and when it began, and posts each
// new phase to the main dialog; the engine itself never reaches a window.
#pragma once
#include <atomic>
#include <cstdint>
#include "language/catalogue.h"

#include "win32/types.h"
#include "win32/window.h"

// Posted to the main dialog at each new phase: wParam the UpdatePhase, lParam the milliseconds
// since the run began.
#define WM_UPDATE_PHASE (WM_USER + 13)

enum UpdatePhase {
  UPDATE_PHASE_NONE = 0,  // no run
  UPDATE_PHASE_ENTERING_BOOTLOADER = 1,
  UPDATE_PHASE_WAITING_FOR_KEY = 2,
  UPDATE_PHASE_WRITING = 3,
  UPDATE_PHASE_REBOOTING = 4,
  UPDATE_PHASE_CONFIRMING = 5,
};
#define UPDATE_PHASE_COUNT 6

// Why a run failed, published with the reason text before the failure is sent.
enum UpdateFailKind {
  UPDATE_FAIL_NONE = 0,
  UPDATE_FAIL_NO_IMAGE = 1,
  UPDATE_FAIL_CANNOT_OPEN = 2,
  UPDATE_FAIL_NO_ANSWER = 3,
  UPDATE_FAIL_LAUNCH = 4,
  UPDATE_FAIL_ENGINE = 5,
  UPDATE_FAIL_NOT_UPDATED = 6,
  UPDATE_FAIL_STOPPED = 7,  // stopped on request before the key was sent to its bootloader
};

#define UPDATE_STOPPED_BEFORE_WRITE_TEXT N_("Update stopped before anything was written")

// The progress bar's range: the end is reached only with the outcome.
#define UPDATE_PROGRESS_END 1000
#define UPDATE_PROGRESS_BEFORE_END 990

// The phase's start tick is stored before the phase (release), so a reader that sees a phase
// (acquire) finds its start.
extern std::atomic<int> g_nUpdatePhase;
extern std::atomic<DWORD> g_dwUpdatePhaseTick;
extern std::atomic<DWORD> g_dwUpdateRunTick;
extern std::atomic<int> g_nUpdateFailKind;

// The run's start: its first phase, entering the bootloader.
void BeginUpdatePhases();
// An engine progress event; moves the phase on (never back) while a run is going.
void NoteUpdatePhaseEvent(uint32_t event, const char *text);
// The run's end, whatever its outcome.
void EndUpdatePhases();

// "Writing the firmware"; "" for UPDATE_PHASE_NONE and unknown phases.
const char *UpdatePhaseText(int phase);
// The stable name of the phase for scripts ("writing"); "" as above.
const char *UpdatePhaseName(int phase);
// The stable name of a failure kind ("not_updated"); "" for UPDATE_FAIL_NONE and unknown kinds.
const char *UpdateFailKindName(int kind);
// The bar's position, 0 to UPDATE_PROGRESS_BEFORE_END, msInPhase into phase: the phase's start
// by its share of the expected run, and creeping through that share by the time spent against
// the phase's budget. 0 for UPDATE_PHASE_NONE and unknown phases.
int UpdateProgressPosition(int phase, DWORD msInPhase);
