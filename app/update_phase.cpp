// The phases of an update run and the progress they stand for.
#include "app/update_phase.h"

#include <cstring>

#include "app/published_values.h"
#include "key/key_protocol.h"
#include "language/catalogue.h"
#include "win32/kernel.h"

std::atomic<int> g_nUpdatePhase{UPDATE_PHASE_NONE};
std::atomic<DWORD> g_dwUpdatePhaseTick{0};
std::atomic<DWORD> g_dwUpdateRunTick{0};
std::atomic<int> g_nUpdateFailKind{UPDATE_FAIL_NONE};

namespace {

struct PhaseInfo {
  const char *text;
  const char *name;
  // What the phase usually takes (its share of the bar) and the longest the engine waits in it
  // (what the bar creeps against).
  DWORD expectedMs;
  DWORD budgetMs;
};

// A real key takes up to 13 s to come back after a restart and the flash reply up to 40 s.
const PhaseInfo kPhases[UPDATE_PHASE_COUNT] = {
    {"", "", 0, 1},
    {N_("Entering the bootloader"), "bootloader_entry", 2000, 6000},
    {N_("Waiting for the key to come back"), "waiting_for_key", 5000, 14000},
    {N_("Writing the firmware"), "writing", 12000, KEY_TIMEOUT_FLASH},
    {N_("Restarting into the firmware"), "rebooting", 5000, 15000},
    {N_("Confirming the update"), "confirming", 1000, 4000},
};

bool Known(int phase) { return phase > UPDATE_PHASE_NONE && phase < UPDATE_PHASE_COUNT; }

DWORD ExpectedTotalMs() {
  DWORD total = 0;
  for (const PhaseInfo &info : kPhases) total += info.expectedMs;
  return total;
}

void EnterPhase(int phase) {
  DWORD now = GetTickCount();
  g_dwUpdatePhaseTick.store(now);
  g_nUpdatePhase.store(phase, std::memory_order_release);
  HWND dialog = g_hMainDlg.load();
  // Posted: the engine's thread never waits for a window.
  if (dialog != nullptr) {
    PostMessageA(dialog, WM_UPDATE_PHASE, static_cast<WPARAM>(phase),
                 static_cast<LPARAM>(now - g_dwUpdateRunTick.load()));
  }
}

int PhaseOfEvent(uint32_t event, const char *text) {
  switch (event) {
    case KEY_EVT_INFO:
      return std::strstr(text, "Waiting for key to reboot") != nullptr ? UPDATE_PHASE_WAITING_FOR_KEY
                                                                       : UPDATE_PHASE_NONE;
    case KEY_EVT_FLASH: return UPDATE_PHASE_WRITING;
    case KEY_EVT_REBOOT_APP: return UPDATE_PHASE_REBOOTING;
    case KEY_EVT_CONFIRM: return UPDATE_PHASE_CONFIRMING;
    default: return UPDATE_PHASE_NONE;
  }
}

}  // namespace

void BeginUpdatePhases() {
  g_nUpdateFailKind.store(UPDATE_FAIL_NONE);
  g_dwUpdateRunTick.store(GetTickCount());
  EnterPhase(UPDATE_PHASE_ENTERING_BOOTLOADER);
}

void NoteUpdatePhaseEvent(uint32_t event, const char *text) {
  int current = g_nUpdatePhase.load(std::memory_order_acquire);
  if (current == UPDATE_PHASE_NONE) return;  // a probe's events, or a run's after its end
  int phase = PhaseOfEvent(event, text != nullptr ? text : "");
  if (phase > current) EnterPhase(phase);
}

void EndUpdatePhases() { g_nUpdatePhase.store(UPDATE_PHASE_NONE, std::memory_order_release); }

const char *UpdatePhaseText(int phase) { return Known(phase) ? kPhases[phase].text : ""; }

const char *UpdatePhaseName(int phase) { return Known(phase) ? kPhases[phase].name : ""; }

const char *UpdateFailKindName(int kind) {
  static const char *const kNames[] = {
      "", "no_image", "cannot_open", "no_answer", "launch_failed", "engine_failed", "not_updated", "stopped"};
  return kind > UPDATE_FAIL_NONE && kind <= UPDATE_FAIL_STOPPED ? kNames[kind] : "";
}

int UpdateProgressPosition(int phase, DWORD msInPhase) {
  if (!Known(phase)) return 0;
  DWORD before = 0;
  for (int i = 1; i < phase; ++i) before += kPhases[i].expectedMs;
  const PhaseInfo &info = kPhases[phase];
  double spent = msInPhase >= info.budgetMs ? 1.0 : static_cast<double>(msInPhase) / info.budgetMs;
  double done = (before + spent * info.expectedMs) / ExpectedTotalMs();
  int position = static_cast<int>(done * UPDATE_PROGRESS_END);
  return position > UPDATE_PROGRESS_BEFORE_END ? UPDATE_PROGRESS_BEFORE_END : position;
}
